// Textured Gouraud triangles (mode 5): the stripe texture modulated by
// interpolated vertex colours, one pixel at a time.
#include <gtest/gtest.h>

#include <algorithm>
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

// floor(t * m / 256) per channel for integer channels m; fourth byte 255.
uint32_t modulateRef(uint32_t texel, int blue, int green, int red) {
    const int m[3] = {blue, green, red};
    uint32_t out = 0xFF000000u;
    // The product is unsigned, so m must be 0 to 256: a negative value would wrap, and a larger
    // one could carry into the next channel. Callers pass channels already clamped. The texel's
    // fourth byte is not read.
    for (int k = 0; k < 3; ++k) out |= (((texel >> (8 * k)) & 0xFF) * m[k] / 256) << (8 * k);
    return out;
}

// Texel i depends on i alone, so a test finds the texel it expects at row * MAP_SIZE + column.
std::vector<uint32_t> mixedTexture() {
    std::vector<uint32_t> t(MAP_TEXELS);
    for (int i = 0; i < MAP_TEXELS; ++i) t[i] = mixedTexel(static_cast<uint32_t>(i));
    return t;
}

// Equal corners make every step zero, so one colour and one depth must hold over the whole face.
TEST(TexturedGouraudTriangle, UniformFaceIsOneModulatedColor) {
    struct Case {
        uint16_t blue, green, red;
        uint32_t texel, expected;
    };
    // In the last row the quotients are cut to 1, 78 (0x4E) and 199 (0xC7), and the texel's fourth
    // byte 0 still becomes 255.
    const Case cases[] = {
        {255, 255, 255, 0xFFFFFFFFu, 0xFFFEFEFEu},  // divisor 256: white gives 254
        {128, 128, 128, 0xFFFFFFFFu, 0xFF7F7F7Fu},
        {0, 0, 0, 0xFFFFFFFFu, 0xFF000000u},
        {0, 0, 0, 0x12345678u, 0xFF000000u},
        // texel blue 50, green 100, red 200: 50*10/256, 100*200/256, 200*255/256
        {10, 200, 255, 0x00C86432u, 0xFFC74E01u},
    };
    for (const Case& c : cases) {
        // only the texel at column 200, row 250 carries the colour
        std::vector<uint32_t> texture(MAP_TEXELS, 0xFFFFFFFFu);
        // Only the last case can tell this texel from its white neighbours, which would give
        // 0xFFFEC709 there; in the others the texel is white or the colours are 0.
        texture[250 * MAP_SIZE + 200] = c.texel;
        // Each case needs its own canvas: all the faces lie at depth 40 * 256, and an equal depth
        // fails the test, so on a shared canvas the later ones would draw nothing.
        Canvas canvas;
        const ScreenPoint pts[3] = {point(10, 10), point(60, 10), point(10, 60)};
        const GouraudVertex gv = {c.blue, c.green, c.red, 40};
        const GouraudVertex gvs[3] = {gv, gv, gv};
        const MapCoord uv[3] = {{200, 250}, {200, 250}, {200, 250}};
        drawTexturedGouraudTriangle(texture.data(), pts, gvs, uv, canvas.color.data(),
                                    canvas.depth.data());
        int drawn = 0;
        for (int y = 0; y < 70; ++y) {
            for (int x = 0; x < 70; ++x) {
                if (canvas.depthAt(x, y) == DEPTH_CLEAR) continue;
                ++drawn;
                EXPECT_EQ(canvas.pixel(x, y), c.expected) << x << "," << y;
                EXPECT_EQ(canvas.depthAt(x, y), 40 * 256);
            }
        }
        // The legs are 50 pixels long, so about 1250 pixels are expected; without this check a
        // face that drew nothing would pass the loop above.
        EXPECT_GT(drawn, 1000);
        EXPECT_EQ(canvas.depthAt(10, 60), DEPTH_CLEAR);  // the bottom row is not drawn
    }
}

TEST(TexturedGouraudTriangle, HandsChannelsToTheSpanInFull24_8) {
    const std::vector<uint32_t> white(MAP_TEXELS, 0xFFFFFFFFu);
    Canvas canvas;
    // Row 1: side A (edge 0->2) has blue 127.5, side B (edge 0->1) blue 0.5 at
    // x = 2. Over two pixels pixel 1 gets blue 64.0; integer ends (127 and 0)
    // would give 63.5.
    const ScreenPoint pts[3] = {point(0, 0), point(4, 2), point(0, 2)};
    const GouraudVertex gv[3] = {{0, 0, 0, 10}, {1, 0, 0, 10}, {255, 0, 0, 10}};
    const MapCoord uv[3] = {{5, 5}, {5, 5}, {5, 5}};
    drawTexturedGouraudTriangle(white.data(), pts, gv, uv, canvas.color.data(),
                                canvas.depth.data());
    EXPECT_EQ(canvas.pixel(0, 1), modulateRef(0xFFFFFFFFu, 127, 0, 0));
    // In 24.8 the span goes from 32640 to 128, a step of -16256, so pixel 1 holds 16384, which is
    // 64.0. White then gives 63, where a blue of 63.5 would give 62. Pixel 0 reads 127 either way.
    EXPECT_EQ(canvas.pixel(1, 1), modulateRef(0xFFFFFFFFu, 64, 0, 0));
    EXPECT_EQ(canvas.depthAt(2, 1), DEPTH_CLEAR);
}

TEST(TexturedGouraudSpan, ClippedSpanContinuesColorsAndCoordinatesExactly) {
    const std::vector<uint32_t> texture = mixedTexture();
    // x -10..5, length 15; the ends given in both orders draw the same
    const TexturedGouraudEnd left = {0, 255 * 256, 40 * 256, 0, 100 * 256, 20000};
    const TexturedGouraudEnd right = {100 * 256, 0, 41 * 256, 3000, 110 * 256, 20000 - 1000};
    // Integer division cuts the steps toward zero: blue 1706, red 17, v 170, depth -66. Rounded
    // steps would drift from these over the ten clipped pixels.
    const int32_t blueStep = 25600 / 15, greenStep = -65280 / 15, redStep = 256 / 15;
    const int32_t uStep = 3000 / 15, vStep = 2560 / 15, depthStep = -1000 / 15;
    for (bool aIsLeft : {true, false}) {
        // A fresh canvas for each order, as the second span has the same depths and would fail
        // against the first.
        Canvas canvas;
        if (aIsLeft) {
            drawTexturedGouraudSpan(2, -10, 5, left, right, texture.data(), canvas.color.data(),
                                    canvas.depth.data());
        } else {
            drawTexturedGouraudSpan(2, 5, -10, right, left, texture.data(), canvas.color.data(),
                                    canvas.depth.data());
        }
        for (int x = 0; x < 5; ++x) {
            // At x = 0, n is 10: blue 17060 >> 8 = 66, green 21760 >> 8 = 85, red 10410 >> 8 = 40,
            // texel row 106 and column 7, depth 19340.
            const int n = 10 + x;  // steps from the unclipped left end
            const int32_t u = n * uStep, v = 100 * 256 + n * vStep;
            const uint32_t texel = texture[(v >> 8) * MAP_SIZE + (u >> 8)];
            const uint32_t expected =
                modulateRef(texel, (n * blueStep) >> 8, (255 * 256 + n * greenStep) >> 8,
                            (40 * 256 + n * redStep) >> 8);
            EXPECT_EQ(canvas.pixel(x, 2), expected) << x << (aIsLeft ? " A left" : " A right");
            EXPECT_EQ(canvas.depthAt(x, 2), 20000 + n * depthStep);
        }
        EXPECT_EQ(canvas.depthAt(5, 2), DEPTH_CLEAR);
    }
}

TEST(TexturedGouraudSpan, PixelFailingTheDepthTestIsUntouched) {
    const std::vector<uint32_t> texture = mixedTexture();
    Canvas canvas;
    const uint32_t KEPT = 0x0BADF00Du;
    // new depths 5000, 5010, ...: pixel 2 stores an equal depth, pixel 5 a nearer one
    canvas.depthAt(2, 9) = 5020;
    canvas.pixel(2, 9) = KEPT;
    canvas.depthAt(5, 9) = 100;
    canvas.pixel(5, 9) = KEPT;
    // Over eight pixels u steps by 256, one column a pixel, and depth by 10, while the colours
    // stay constant.
    const TexturedGouraudEnd a = {200 * 256, 100 * 256, 50 * 256, 10 * 256, 10 * 256, 5000};
    const TexturedGouraudEnd b = {200 * 256, 100 * 256, 50 * 256, 18 * 256, 10 * 256, 5080};
    drawTexturedGouraudSpan(9, 0, 8, a, b, texture.data(), canvas.color.data(),
                            canvas.depth.data());
    for (int x = 0; x < 8; ++x) {
        if (x == 2 || x == 5) {
            EXPECT_EQ(canvas.pixel(x, 9), KEPT);
            EXPECT_EQ(canvas.depthAt(x, 9), x == 2 ? 5020 : 100);
            continue;
        }
        // A pixel that fails must still advance the values: pixel 3 reads column 13 at depth 5030,
        // just as if pixel 2 had been drawn.
        EXPECT_EQ(canvas.pixel(x, 9), modulateRef(texture[10 * MAP_SIZE + 10 + x], 200, 100, 50));
        EXPECT_EQ(canvas.depthAt(x, 9), 5000 + 10 * x);
    }
}

TEST(TexturedGouraudSpan, ChannelOutsideTheByteRangeSaturates) {
    const std::vector<uint32_t> texture(MAP_TEXELS, 0x80C0FFFFu);
    Canvas canvas;
    // blue 300 -> 255, green -5 -> 0, red 70000 -> 255; fourth byte stays 255
    const TexturedGouraudEnd e = {300 * 256, -5 * 256, 70000 * 256, 0, 0, 0};
    drawTexturedGouraudSpan(0, 0, 1, e, e, texture.data(), canvas.color.data(),
                            canvas.depth.data());
    EXPECT_EQ(canvas.pixel(0, 0), modulateRef(0x80C0FFFFu, 255, 0, 255));
}

}  // namespace
