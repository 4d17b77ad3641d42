// Bump-mapped lighting (mode 3) and bump-mapped lit textured triangles
// (mode 7): the bump step, the black outside the light-spot map and the
// 255-scaled edge steps of mode 7.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/fixed_point.h"
#include "raster/map_steps.h"
#include "raster/raster.h"
#include "raster/spans.h"
#include "raster/texels.h"
#include "raster/whole_screen.h"
#include "tests/raster_fixtures.h"

namespace {

constexpr int OFF_MAP = -1;

struct Height {
    int column, row;
    uint8_t h;
};

// A bump texel (column, row), heights placed at absolute map positions, the
// unpushed light-spot coordinates and where the lookup lands.
struct BumpCase {
    const char* what;
    int bumpU, bumpV;
    std::vector<Height> heights;
    int normalU, normalV;
    int column, row;  // OFF_MAP: black
};

const std::vector<BumpCase>& bumpCases() {
    static const std::vector<BumpCase> cases = {
        {"flat, centre not read",
         100,
         100,
         {{99, 100, 40}, {101, 100, 40}, {100, 99, 40}, {100, 101, 40}, {100, 100, 200}},
         30,
         60,
         30,
         60},
        {"left minus right", 100, 100, {{99, 100, 5}, {101, 100, 2}}, 30, 60, 33, 60},
        {"up minus down", 100, 100, {{100, 99, 1}, {100, 101, 4}}, 30, 60, 30, 57},
        {"column -1", 100, 100, {{101, 100, 1}}, 0, 60, OFF_MAP, 0},
        {"column 512", 100, 100, {{99, 100, 1}}, 511, 60, OFF_MAP, 0},
        {"column 511", 100, 100, {{99, 100, 1}}, 510, 60, 511, 60},
        {"row -1", 100, 100, {{100, 101, 1}}, 30, 0, OFF_MAP, 0},
        {"row 512", 100, 100, {{100, 99, 1}}, 30, 511, OFF_MAP, 0},
        {"steep slope", 100, 100, {{101, 100, 255}}, 10, 60, OFF_MAP, 0},
        {"column 0: left from the end of the row above", 0, 100, {{511, 99, 5}}, 30, 60, 35, 60},
        {"column 511: right from the start of the row below",
         511,
         100,
         {{0, 101, 6}},
         30,
         60,
         24,
         60},
        {"row 0: up from row 511", 100, 0, {{100, 511, 7}}, 30, 60, 30, 67},
        {"row 511: down from row 0", 100, 511, {{100, 0, 4}}, 30, 60, 30, 56},
        {"corner: left is the last texel", 0, 0, {{511, 511, 9}}, 30, 60, 39, 60},
    };
    return cases;
}

// A one-pixel span at (3, 5) with every coordinate half a texel in, so that
// floor, not rounding, picks the texel.
MapLightEnd mapLightEnd(int su, int sv, int nu, int nv) {
    return {su * 256 + 128, sv * 256 + 128, nu * 256 + 128, nv * 256 + 128, 777};
}

TEST(BumpSpan, LightSpotIsReadAtTheSlopePushedCoordinates) {
    for (const BumpCase& c : bumpCases()) {
        Maps maps;
        for (const Height& h : c.heights) maps.height(h.column, h.row) = h.h;
        Canvas canvas;
        canvas.pixel(3, 5) = 0x55555555u;
        const MapLightEnd e = mapLightEnd(c.bumpU, c.bumpV, c.normalU, c.normalV);
        drawBumpSpan(5, 3, 4, e, e, {maps.lightSpot.data(), nullptr, maps.bump.data()},
                     canvas.color.data(), canvas.depth.data());
        const uint32_t expected = c.column == OFF_MAP ? 0u : spotCode(c.column, c.row);
        EXPECT_EQ(canvas.pixel(3, 5), expected) << c.what;
        EXPECT_EQ(canvas.depthAt(3, 5), 777) << c.what;
    }
}

TEST(BumpTexturedSpan, LightTimesTextureOrBlackWhateverTheTexture) {
    const std::vector<uint32_t> white(MAP_TEXELS, 0xFFFFFFFFu);
    for (const BumpCase& c : bumpCases()) {
        Maps maps;
        for (const Height& h : c.heights) maps.height(h.column, h.row) = h.h;
        // the texture pair differs from the bump pair: the texel comes from it
        const int texU = 321, texV = 222;
        const BumpTexturedEnd e = {c.bumpU * 256 + 128,
                                   c.bumpV * 256 + 128,
                                   c.normalU * 256 + 128,
                                   c.normalV * 256 + 128,
                                   texU * 256 + 128,
                                   texV * 256 + 128,
                                   777};
        const std::vector<uint32_t>* textures[] = {&maps.stripes, &white};
        for (const std::vector<uint32_t>* stripes : textures) {
            Canvas canvas;
            canvas.pixel(3, 5) = 0x55555555u;
            drawBumpTexturedSpan(5, 3, 4, e, e,
                                 {maps.lightSpot.data(), stripes->data(), maps.bump.data()},
                                 canvas.color.data(), canvas.depth.data());
            const uint32_t texel = (*stripes)[texV * MAP_SIZE + texU];
            const uint32_t expected =
                c.column == OFF_MAP ? 0u : productRef(spotCode(c.column, c.row), texel);
            EXPECT_EQ(canvas.pixel(3, 5), expected) << c.what;
            EXPECT_EQ(canvas.depthAt(3, 5), 777) << c.what;
        }
    }
}

TEST(BumpTexturedSpan, FourthByteIsTheProductOfTheTexels) {
    struct Case {
        uint32_t stripe, expected;
    };
    // light-spot fourth byte 255: white stripes give 254, red stripes 0
    const Case cases[] = {{0xFFFFFFFFu, productRef(0xFFFFFFFFu, spotCode(30, 60))},
                          {0x00FF0000u, productRef(0x00FF0000u, spotCode(30, 60))}};
    for (const Case& c : cases) {
        Maps maps;
        const std::vector<uint32_t> stripes(MAP_TEXELS, c.stripe);
        Canvas canvas;
        const BumpTexturedEnd e = {100 * 256, 100 * 256, 30 * 256, 60 * 256, 0, 0, 10};
        drawBumpTexturedSpan(0, 0, 1, e, e,
                             {maps.lightSpot.data(), stripes.data(), maps.bump.data()},
                             canvas.color.data(), canvas.depth.data());
        EXPECT_EQ(canvas.pixel(0, 0), c.expected);
        EXPECT_EQ(canvas.pixel(0, 0) >> 24, c.stripe == 0xFFFFFFFFu ? 254u : 0u);
    }
}

TEST(BumpSpans, DepthStepTruncatesInMode3AndRoundsInMode7) {
    // depth 1000 -> 997 over two pixels: -1.5 per pixel
    Maps maps;
    Canvas bumpCanvas, texCanvas;
    drawBumpSpan(0, 0, 2, {0, 0, 0, 0, 1000}, {0, 0, 0, 0, 997},
                 {maps.lightSpot.data(), nullptr, maps.bump.data()}, bumpCanvas.color.data(),
                 bumpCanvas.depth.data());
    drawBumpTexturedSpan(0, 0, 2, {0, 0, 0, 0, 0, 0, 1000}, {0, 0, 0, 0, 511, 0, 997},
                         {maps.lightSpot.data(), maps.stripes.data(), maps.bump.data()},
                         texCanvas.color.data(), texCanvas.depth.data());
    EXPECT_EQ(bumpCanvas.depthAt(1, 0), 999);
    EXPECT_EQ(texCanvas.depthAt(1, 0), 998);
    // texture column 255.5 -> 256 per pixel: pixel 1 reads column 1
    EXPECT_EQ(texCanvas.pixel(1, 0), productRef(spotCode(0, 0), maps.stripes[1]));
}

// Plain per-pixel model of a bump span: pixel k of the unclipped span has
// start + k * step, steps rounded in single precision (depth truncated in
// mode 3); neighbours are looked up away from the map's edges.
int32_t roundedStep(int32_t aL, int32_t aR, int32_t dx) {
    return static_cast<int32_t>(
        std::nearbyint(static_cast<float>(aR - aL) / static_cast<float>(dx)));
}

struct BumpedRef {
    bool inside;
    int column, row;
};
BumpedRef bumpedRef(const Maps& maps, int32_t bu, int32_t bv, int32_t nu, int32_t nv) {
    const int c = bu >> 8, r = bv >> 8;
    auto h = [&](int column, int row) { return int{maps.bump[row * MAP_SIZE + column]}; };
    const int column = (nu >> 8) + h(c - 1, r) - h(c + 1, r);
    const int row = (nv >> 8) + h(c, r - 1) - h(c, r + 1);
    return {column >= 0 && column < MAP_SIZE && row >= 0 && row < MAP_SIZE, column, row};
}

// Stored depths along row 100 of the long spans, whose new depths are
// 1050 + 10 x: pixel 0 passes, pixel 3 ties (fails), pixels 7 and 20 fail.
void presetRow100(Canvas& canvas, std::vector<int32_t>& stored) {
    stored.assign(40, DEPTH_CLEAR);
    stored[0] = 1100;
    stored[3] = 1080;
    stored[7] = 1100;
    stored[20] = 0;
    for (int x = 0; x < 40; ++x) canvas.depthAt(x, 100) = stored[x];
}

// The ends of one long span on row 100, x -5..40, in both modes: normalU
// runs off the map's left edge and normalV off its bottom, so some pixels
// are black; mode 7 also carries texture coordinates.
struct LongSpanEnd {
    int32_t bumpU, bumpV, normalU, normalV, texU, texV, depth;
};
constexpr LongSpanEnd LONG_LEFT = {50 * 256 + 17, 400 * 256, 3 * 256, 480 * 256,
                                   10 * 256,      500 * 256, 1000};
constexpr LongSpanEnd LONG_RIGHT = {80 * 256,       380 * 256 + 99, 200 * 256 + 5, 515 * 256,
                                    300 * 256 + 77, 20 * 256,       1451};

MapLightEnd mapLightEndOf(const LongSpanEnd& e) {
    return {e.bumpU, e.bumpV, e.normalU, e.normalV, e.depth};
}
BumpTexturedEnd bumpTexturedEndOf(const LongSpanEnd& e) {
    return {e.bumpU, e.bumpV, e.normalU, e.normalV, e.texU, e.texV, e.depth};
}

struct LongBumpSpan {
    const char* mode;
    bool textured;          // mode 7: the light times the stripe texel
    bool depthStepRounded;  // mode 7 rounds its depth step, mode 3 truncates it
    void (*draw)(const Maps& maps, Canvas& canvas);
};

const LongBumpSpan LONG_BUMP_SPANS[] = {
    // Mode 3's span is handed its right end first.
    {"3", false, false,
     [](const Maps& maps, Canvas& canvas) {
         drawBumpSpan(100, 40, -5, mapLightEndOf(LONG_RIGHT), mapLightEndOf(LONG_LEFT),
                      {maps.lightSpot.data(), nullptr, maps.bump.data()}, canvas.color.data(),
                      canvas.depth.data());
     }},
    {"7", true, true,
     [](const Maps& maps, Canvas& canvas) {
         drawBumpTexturedSpan(100, -5, 40, bumpTexturedEndOf(LONG_LEFT),
                              bumpTexturedEndOf(LONG_RIGHT),
                              {maps.lightSpot.data(), maps.stripes.data(), maps.bump.data()},
                              canvas.color.data(), canvas.depth.data());
     }},
};

TEST(BumpSpans, LongSpanMatchesThePerPixelValuesInModes3And7) {
    const Maps maps = roughMaps();
    const LongSpanEnd& left = LONG_LEFT;
    const LongSpanEnd& right = LONG_RIGHT;
    const int dx = 45;
    const int32_t bu = roundedStep(left.bumpU, right.bumpU, dx);
    const int32_t bv = roundedStep(left.bumpV, right.bumpV, dx);
    const int32_t nu = roundedStep(left.normalU, right.normalU, dx);
    const int32_t nv = roundedStep(left.normalV, right.normalV, dx);
    const int32_t tu = roundedStep(left.texU, right.texU, dx);
    const int32_t tv = roundedStep(left.texV, right.texV, dx);
    for (const LongBumpSpan& span : LONG_BUMP_SPANS) {
        Canvas canvas;
        std::vector<int32_t> stored;
        presetRow100(canvas, stored);
        span.draw(maps, canvas);
        const int32_t dz = span.depthStepRounded ? roundedStep(left.depth, right.depth, dx)
                                                 : (right.depth - left.depth) / dx;
        int black = 0;
        for (int x = 0; x < 40; ++x) {
            const int k = x + 5;
            const int32_t z = left.depth + k * dz;
            if (z >= stored[x]) {
                EXPECT_EQ(canvas.pixel(x, 100), 0u) << "mode " << span.mode << " x " << x;
                EXPECT_EQ(canvas.depthAt(x, 100), stored[x]) << "mode " << span.mode << " x " << x;
                continue;
            }
            const BumpedRef ref = bumpedRef(maps, left.bumpU + k * bu, left.bumpV + k * bv,
                                            left.normalU + k * nu, left.normalV + k * nv);
            black += ref.inside ? 0 : 1;
            uint32_t expected = ref.inside ? spotCode(ref.column, ref.row) : 0u;
            if (span.textured && ref.inside) {
                const int32_t u = left.texU + k * tu, v = left.texV + k * tv;
                expected = productRef(expected, maps.stripes[(v >> 8) * MAP_SIZE + (u >> 8)]);
            }
            EXPECT_EQ(canvas.pixel(x, 100), expected) << "mode " << span.mode << " x " << x;
            EXPECT_EQ(canvas.depthAt(x, 100), z) << "mode " << span.mode << " x " << x;
        }
        EXPECT_GT(black, 0) << "mode " << span.mode;
        EXPECT_LT(black, 40) << "mode " << span.mode;
    }
}

// The wrapping per-pixel model of the bump step: every neighbour index taken
// AND MAP_INDEX_MASK, whatever the coordinates.
BumpedRef bumpedWrapRef(const Maps& maps, int32_t bu, int32_t bv, int32_t nu, int32_t nv) {
    const uint32_t i = (static_cast<uint32_t>(bv >> 8) << 9) + static_cast<uint32_t>(bu >> 8);
    auto h = [&](uint32_t at) { return int{maps.bump[at & MAP_INDEX_MASK]}; };
    const int column = (nu >> 8) + h(i - 1) - h(i + 1);
    const int row = (nv >> 8) + h(i - MAP_SIZE) - h(i + MAP_SIZE);
    return {column >= 0 && column < MAP_SIZE && row >= 0 && row < MAP_SIZE, column, row};
}

// Spans whose bump pairs run close to or onto the edges of the bump map, short
// and up to the longest the screen clips: the spans well inside read the
// neighbours without the wrap, the others with it, and every pixel must be
// the wrapping model's. Mode 7 with its texture pair equal to its bump pair
// (as the frame driver hands them) is checked alongside.
TEST(BumpSpans, SpansNearTheBumpMapEdgesMatchTheWrappingModel) {
    struct Case {
        const char* what;
        int32_t bumpL[2], bumpR[2];  // bump pair at the left and right end, 24.8
        int16_t xL, xR;
    };
    constexpr int32_t T = 256;
    const Case cases[] = {
        {"inside, rows 4 to 507", {300 * T, 4 * T}, {40 * T, 507 * T + 255}, 0, 9},
        {"row 3 at the left end", {300 * T, 3 * T + 255}, {40 * T, 200 * T}, 0, 9},
        {"row 508 at the right end", {300 * T, 100 * T}, {40 * T, 508 * T}, 0, 9},
        {"columns 4 to 507 over 1024 pixels",
         {4 * T, 200 * T},
         {507 * T + 255, 300 * T},
         -224,
         800},
        {"1025 pixels", {4 * T, 200 * T}, {507 * T + 255, 300 * T}, -225, 800},
        {"column 0 and row 0", {0, 0}, {3 * T, 2 * T}, 10, 14},
        {"column 511 and row 511", {511 * T + 255, 511 * T + 255}, {505 * T, 509 * T}, 10, 17},
        {"one pixel at row 1", {200 * T, T}, {200 * T, T}, 5, 6},
        {"steep: 500 columns in 3 pixels", {5 * T, 250 * T}, {505 * T, 250 * T}, 20, 23},
    };
    const Maps maps = roughMaps();
    for (const Case& c : cases) {
        const int32_t dx = c.xR - c.xL;
        const MapLightEnd left = {c.bumpL[0], c.bumpL[1], 10 * T + 5, 480 * T, 1000};
        const MapLightEnd right = {c.bumpR[0], c.bumpR[1], 500 * T, 30 * T + 77, 1000 + 3 * dx};
        const BumpTexturedEnd texLeft = {left.mapU, left.mapV, left.normalU, left.normalV,
                                         left.mapU, left.mapV, left.depth};
        const BumpTexturedEnd texRight = {right.mapU, right.mapV, right.normalU, right.normalV,
                                          right.mapU, right.mapV, right.depth};
        Canvas bumpCanvas, texCanvas;
        drawBumpSpan(100, c.xR, c.xL, right, left,
                     {maps.lightSpot.data(), nullptr, maps.bump.data()}, bumpCanvas.color.data(),
                     bumpCanvas.depth.data());
        drawBumpTexturedSpan(100, c.xL, c.xR, texLeft, texRight,
                             {maps.lightSpot.data(), maps.stripes.data(), maps.bump.data()},
                             texCanvas.color.data(), texCanvas.depth.data());
        const int32_t bu = roundedStep(left.mapU, right.mapU, dx);
        const int32_t bv = roundedStep(left.mapV, right.mapV, dx);
        const int32_t nu = roundedStep(left.normalU, right.normalU, dx);
        const int32_t nv = roundedStep(left.normalV, right.normalV, dx);
        for (int x = std::max<int>(c.xL, 0); x < std::min<int>(c.xR, SCREEN_WIDTH); ++x) {
            const int32_t k = x - c.xL;
            const int32_t u = left.mapU + k * bu, v = left.mapV + k * bv;
            const BumpedRef ref =
                bumpedWrapRef(maps, u, v, left.normalU + k * nu, left.normalV + k * nv);
            const uint32_t light = ref.inside ? spotCode(ref.column, ref.row) : 0u;
            const uint32_t texel = maps.stripes[mapIndex(u, v)];
            ASSERT_EQ(bumpCanvas.pixel(x, 100), light) << c.what << " x " << x;
            ASSERT_EQ(texCanvas.pixel(x, 100), ref.inside ? productRef(light, texel) : 0u)
                << c.what << " x " << x;
        }
    }
}

}  // namespace
