// Every triangle mode draws its spans in groups of four, ends a span with a
// group masked to its last pixels or overlapping the group before, and
// shifts that group left at the right edge of the screen. Whatever the
// length and position, each pixel must get exactly start + i * step and its
// own depth test, and no pixel outside the span may change. Each mode is
// drawn through the mode table as a face one row high, whose only span runs
// from corner 0 to corner 1, over a depth buffer where some pixels pass and
// some fail, and checked against a one-pixel-at-a-time model of what the
// mode draws, built from the scalar helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "raster/fixed_point.h"
#include "raster/map_steps.h"
#include "raster/raster.h"
#include "raster/texels.h"
#include "tests/raster_fixtures.h"

namespace {

// The last row: a group that ran past its right end would leave the buffers,
// which the sanitizer build reports.
constexpr int ROW = SCREEN_HEIGHT - 1;
constexpr uint32_t FACE_COLOR = 0x00336699u;

struct Maps {
    std::vector<uint32_t> lightSpot = std::vector<uint32_t>(MAP_TEXELS);
    std::vector<uint32_t> stripes = std::vector<uint32_t>(MAP_TEXELS);
    std::vector<uint8_t> bump = std::vector<uint8_t>(MAP_TEXELS);
    Maps() {
        for (uint32_t i = 0; i < MAP_TEXELS; ++i) {
            stripes[i] = mixedTexel(i);
            lightSpot[i] = mixedTexel(i + 977);
            bump[i] =
                static_cast<uint8_t>(mixedTexel(i + 31) >> 29);  // 0..7: pushes of a few texels
        }
    }
    RasterMaps raster() const { return {lightSpot.data(), stripes.data(), bump.data()}; }
};
const Maps& maps() {
    static const Maps m;
    return m;
}

// Depths 24.8 for all but the flat mode (16.16). About one pixel in three
// already holds a nearer depth and must be left alone; the others hold
// DEPTH_CLEAR under a garbage colour.
void prefill(Canvas& c) {
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        c.color[i] = mixedTexel(static_cast<uint32_t>(i) + 5);
        c.depth[i] = mixedTexel(static_cast<uint32_t>(i)) % 3 == 0 ? INT32_MIN + 7 : DEPTH_CLEAR;
    }
}

// The values of the span's two end corners (corner 0 at xA, corner 1 at xB);
// every pair differs, so that every attribute has a fractional step. The bump
// pairs of the left end stay inside the map's margins, those of the right end
// too except in `bumpOut`, where the span leaves them.
struct Corner {
    MapCoord sphere, normal;
    GouraudVertex gouraud;
    int16_t z;
};
Corner cornerA() {
    return {{100, 300}, {20, 480}, {10, 250, 128, 1300}, 1300};
}
Corner cornerB(bool bumpOut) {
    return {{bumpOut ? uint16_t{600} : uint16_t{130}, 260}, {300, 400}, {250, 3, 129, 1000}, 1000};
}

// A face one row high: corners 0 and 1 on row ROW, corner 2 on the row below.
FaceInputs oneRowFace(int16_t xA, int16_t xB, const Corner& a, const Corner& b) {
    FaceInputs in{};
    in.pictureWidth = SCREEN_WIDTH;
    in.pictureHeight = SCREEN_HEIGHT;
    const Corner* corners[3] = {&a, &b, &a};
    const int16_t xs[3] = {xA, xB, xA};
    for (int i = 0; i < 3; ++i) {
        in.points[i] = point(xs[i], i == 2 ? ROW + 1 : ROW);
        in.screenZ[i] = corners[i]->z;
        in.sphereCoords[i] = corners[i]->sphere;
        in.normalCoords[i] = corners[i]->normal;
        in.gouraud[i] = corners[i]->gouraud;
    }
    in.faceColor = FACE_COLOR;
    return in;
}

// ---- The model: what each mode draws at one pixel --------------------------

// The interpolated values of a pixel: map pairs, colours and depth, 24.8
// (the flat depth 16.16).
enum Value { SPHERE_U, SPHERE_V, NORMAL_U, NORMAL_V, BLUE, GREEN, RED, DEPTH, VALUES };
using Values = std::array<int32_t, VALUES>;

Values cornerValues(RenderMode mode, const Corner& c) {
    Values v{};
    v[SPHERE_U] = c.sphere.u * 256;
    v[SPHERE_V] = c.sphere.v * 256;
    v[NORMAL_U] = c.normal.u * 256;
    v[NORMAL_V] = c.normal.v * 256;
    // Mode 1 hands its colours to the span as whole values, stepped as
    // integers; mode 5 in 24.8, like every other value.
    const int32_t colorScale = mode == MODE_GOURAUD ? 1 : 256;
    v[BLUE] = c.gouraud.blue * colorScale;
    v[GREEN] = c.gouraud.green * colorScale;
    v[RED] = c.gouraud.red * colorScale;
    const bool gouraudDepth = mode == MODE_GOURAUD || mode == MODE_STRIPES_GOURAUD;
    v[DEPTH] = (gouraudDepth ? c.gouraud.screenZ : c.z) * (mode == MODE_FLAT ? 65536 : 256);
    return v;
}

// Steps across the span: the map pairs of modes 3, 6 and 7 rounded, and
// mode 7's depth too; everything else truncated.
bool rounded(RenderMode mode, int value) {
    const bool pair = value <= NORMAL_V;
    if (mode == MODE_STRIPES_BUMP) return pair || value == DEPTH;
    return pair && (mode == MODE_BUMP || mode == MODE_STRIPES_LIGHT);
}

uint8_t byteOf(int32_t v24_8) {
    return static_cast<uint8_t>(std::clamp(v24_8 >> 8, 0, 255));
}

// The light-spot texel a bump-mapped pixel reads, or 0 off the map.
uint32_t bumped(const Values& v) {
    const Maps& m = maps();
    const uint32_t i =
        (static_cast<uint32_t>(v[SPHERE_V] >> 8) << 9) + static_cast<uint32_t>(v[SPHERE_U] >> 8);
    auto h = [&](uint32_t at) { return static_cast<int32_t>(m.bump[at & MAP_INDEX_MASK]); };
    const int32_t column = (v[NORMAL_U] >> 8) + h(i - 1) - h(i + 1);
    const int32_t row = (v[NORMAL_V] >> 8) + h(i - 512) - h(i + 512);
    if (column < 0 || column > 511 || row < 0 || row > 511) return 0;
    return m.lightSpot[row * 512 + column];
}

// The modes this model knows; a mode added to the table draws its spans
// unchecked here until its pixel is added below.
bool modelled(RenderMode mode) {
    switch (mode) {
        case MODE_FLAT:
        case MODE_GOURAUD:
        case MODE_LIGHT_SPOT:
        case MODE_BUMP:
        case MODE_STRIPES:
        case MODE_STRIPES_GOURAUD:
        case MODE_STRIPES_LIGHT:
        case MODE_STRIPES_BUMP:
            return true;
    }
    return false;
}

uint32_t modelColor(RenderMode mode, const Values& v) {
    const Maps& m = maps();
    const uint32_t gouraud =
        byteOf(v[BLUE]) | byteOf(v[GREEN]) << 8 | byteOf(v[RED]) << 16 | 0xFF000000u;
    const uint32_t stripe = m.stripes[mapIndex(v[SPHERE_U], v[SPHERE_V])];
    switch (mode) {
        default:
            return 0;
        case MODE_FLAT:
            return FACE_COLOR | 0xFF000000u;
        case MODE_GOURAUD:
            return gouraud;
        case MODE_LIGHT_SPOT:
            return m.lightSpot[mapIndex(v[NORMAL_U], v[NORMAL_V])];
        case MODE_BUMP:
            return bumped(v);
        case MODE_STRIPES:
            return stripe;
        case MODE_STRIPES_GOURAUD:
            return productRef(stripe, gouraud) | 0xFF000000u;
        case MODE_STRIPES_LIGHT:
            return productRef(stripe, m.lightSpot[mapIndex(v[NORMAL_U], v[NORMAL_V])]);
        case MODE_STRIPES_BUMP:  // off the map the light is 0, and so the product
            return productRef(bumped(v), stripe);
    }
}

// One pixel at a time: steps from the unclipped length, the clip n steps in
// (whole colours restarted at the whole value reached), then every pixel's
// own test.
void modelSpan(RenderMode mode, int32_t xA, int32_t xB, Values a, Values b, Canvas& c) {
    if (xA == xB) return;
    // The textured modes draw no face with a coordinate off their map.
    const int u = mode == MODE_LIGHT_SPOT ? NORMAL_U : SPHERE_U;
    if (mode == MODE_LIGHT_SPOT || mode == MODE_STRIPES) {
        for (const Values* end : {&a, &b}) {
            if ((*end)[u] >= MAP_SIZE * 256 || (*end)[u + 1] >= MAP_SIZE * 256) return;
        }
    }
    if (xA > xB) {
        std::swap(xA, xB);
        std::swap(a, b);
    }
    if (xA >= SCREEN_WIDTH || xB <= 0) return;
    const int32_t dx = xB - xA, n = xA < 0 ? -xA : 0;
    Values start{}, step{};
    for (int q = 0; q < VALUES; ++q) {
        if (mode == MODE_GOURAUD && q >= BLUE && q <= RED) {
            step[q] = divTrunc(wrapMul(wrapSub(b[q], a[q]), 256), dx);
            // the whole colour reached: floor(n * step / 256) on, in 64 bits
            const int64_t advance = (static_cast<int64_t>(n) * step[q]) >> 8;
            start[q] = wrapMul(wrapAdd(a[q], static_cast<int32_t>(advance)), 256);
            continue;
        }
        step[q] =
            rounded(mode, q) ? spanStepRounded(a[q], b[q], dx) : divTrunc(wrapSub(b[q], a[q]), dx);
        start[q] = wrapAdd(a[q], wrapMul(step[q], n));
    }
    for (int32_t x = std::max(xA, 0); x < std::min(xB, SCREEN_WIDTH); ++x) {
        Values v;
        for (int q = 0; q < VALUES; ++q) {
            v[q] = wrapAdd(start[q], wrapMul(step[q], x - std::max(xA, 0)));
        }
        int32_t& stored = c.depth[ROW * SCREEN_WIDTH + x];
        if (v[DEPTH] < stored) {
            stored = v[DEPTH];
            c.color[ROW * SCREEN_WIDTH + x] = modelColor(mode, v);
        }
    }
}

class SpanGroups : public testing::TestWithParam<RenderMode> {};

TEST_P(SpanGroups, EveryLengthAndPositionMatchesThePixelByPixelModel) {
    const RenderMode mode = GetParam();
    if (!modelled(mode)) GTEST_SKIP() << "no pixel model of mode " << int(mode) << " yet";
    const ModeRow& row = modeRow(mode);
    const int32_t lefts[] = {-3, -1, 0, 1, 3, 397, 790, 792, 795, 796, 797, 798, 799};
    const int32_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 33};
    Canvas drawn, expected;
    for (const bool bumpOut : {false, true}) {
        for (const int32_t xL : lefts) {
            for (const int32_t length : lengths) {
                for (const bool reversed : {false, true}) {
                    SCOPED_TRACE(std::string(row.description.name) + " from " + std::to_string(xL) +
                                 ", " + std::to_string(length) +
                                 (reversed ? " pixels, reversed" : " pixels") +
                                 (bumpOut ? ", leaving the bump margins" : ""));
                    const int16_t xR = static_cast<int16_t>(xL + length);
                    const Corner l = cornerA(), r = cornerB(bumpOut);
                    prefill(drawn);
                    prefill(expected);
                    const int16_t xA = reversed ? xR : static_cast<int16_t>(xL);
                    const int16_t xB = reversed ? static_cast<int16_t>(xL) : xR;
                    const Corner& a = reversed ? r : l;
                    const Corner& b = reversed ? l : r;
                    drawFace(row, oneRowFace(xA, xB, a, b), maps().raster(),
                             wholePicture(drawn.color.data(), drawn.depth.data(), SCREEN_WIDTH,
                                          SCREEN_HEIGHT));
                    modelSpan(mode, xA, xB, cornerValues(mode, a), cornerValues(mode, b), expected);
                    ASSERT_EQ(drawn.depth, expected.depth);
                    ASSERT_EQ(drawn.color, expected.color);
                }
            }
        }
    }
}

// Every mode whose faces are triangles.
std::vector<RenderMode> triangleModes() {
    std::vector<RenderMode> modes;
    for (RenderMode m = 0; m < MODE_COUNT; ++m) {
        if (!modeRow(m).needs.lineEnds) modes.push_back(m);
    }
    return modes;
}

INSTANTIATE_TEST_SUITE_P(TriangleModes, SpanGroups, testing::ValuesIn(triangleModes()),
                         [](const testing::TestParamInfo<RenderMode>& info) {
                             return "mode" + std::to_string(info.param);
                         });

}  // namespace
