// Texture x light-map triangles (mode 6) and the map-coordinate arithmetic
// shared with the bump rasterizers.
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

// Takes map coordinates in whole texels and scales them to 24.8, the sphere pair first and the
// normal pair second. Depth is not scaled: the caller passes it in 24.8 already.
MapLightEnd end24_8(double su, double sv, double nu, double nv, int32_t depth24_8) {
    return {static_cast<int32_t>(su * 256), static_cast<int32_t>(sv * 256),
            static_cast<int32_t>(nu * 256), static_cast<int32_t>(nv * 256), depth24_8};
}

// The step is the coordinate difference times 255 over the edge height, formed with an approximate
// reciprocal, so the test allows a relative error instead of asking for equality. The cases
// include a negative height, a tall edge of 450 rows and coordinates at the ends of the 16-bit
// range.
TEST(MapEdgeStep, StaysWithinTheReciprocalEstimateOfTheExactStep) {
    struct Case {
        int32_t ci, cj;
        int16_t dy;
    };
    const Case cases[] = {{0, 100, 10},  {100, 0, 10},   {0, 1, 3},     {0, 510, 1},
                          {510, 0, 7},   {255, 0, -5},   {0, 32767, 1}, {300, 300, 9},
                          {0, 200, 450}, {-32768, 0, 2}, {65535, 0, 10}};
    for (const Case& c : cases) {
        const double diff = diff16(c.ci, c.cj);
        const double exact = diff * 255.0 / c.dy;
        // estimate error 1.5 * 2^-12, two single-precision roundings, the final rounding
        const double tolerance = std::fabs(exact) * (1.5 / 4096 + 2.0 / (1 << 24)) + 0.5;
        const int32_t step = mapEdgeStep(c.ci, c.cj, mapEdgeScale(c.dy));
        EXPECT_LE(std::fabs(step - exact), tolerance)
            << c.ci << " -> " << c.cj << " over " << c.dy << " gave " << step;
    }
    // The exact step is 100 * 255 / 10 = 2550 and the tolerance comes to about 1.43, which leaves
    // the whole numbers 2549 to 2551.
    const int32_t tenRows = mapEdgeStep(0, 100, mapEdgeScale(10));
    EXPECT_GE(tenRows, 2549);
    EXPECT_LE(tenRows, 2551);
}

// Map coordinates use this rounded step, while depth truncates, so the two must not share one
// division. The last two cases fix what happens at the limits of int32: the difference wraps, and
// a quotient too large for int32 becomes INT32_MIN.
TEST(SpanStepRounded, RoundsTheSinglePrecisionQuotientToNearestEven) {
    struct Case {
        int32_t aL, aR, dx, step;
    };
    const Case cases[] = {
        {0, 511, 2, 256},            // 255.5 -> 256: rounded, not truncated
        {255, 256, 2, 0},            // 0.5 -> 0 (even)
        {255, 258, 2, 2},            // 1.5 -> 2 (even)
        {0, -513, 2, -256},          // -256.5 -> -256, not away from zero
        {0, -3, 2, -2},              // -1.5 -> -2
        {0, 16777217, 1, 16777216},  // the difference is first rounded to float
        {0, 2000, 3, 667},
        {INT32_MIN, INT32_MAX, 1, -1},  // wrap-around difference
        {0, INT32_MAX, 1, INT32_MIN},   // 2^31 converts to INT32_MIN
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spanStepRounded(c.aL, c.aR, c.dx), c.step) << c.aL << " -> " << c.aR;
    }
}

// Each byte is (a * b) >> 8, so full white under full light gives 65025 >> 8 = 254, not 255. Both
// maps are filled with one texel, so the coordinates passed to the span cannot affect the result.
TEST(TextureLightSpan, EveryByteIsTheProductOfTheTwoTexels) {
    struct Case {
        uint32_t stripe, spot, expected;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu},  // white under white light
        {0x00FF0000u, 0xFF8040C0u, 0x007F0000u},  // red stripe: fourth byte 0
        {0xFFFFFFFFu, 0xFF00FF10u, 0xFE00FE0Fu},  // zero byte stays zero
        {0x80808080u, 0x80808080u, 0x40404040u}, {0x00000000u, 0xFFFFFFFFu, 0x00000000u},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> stripes(MAP_TEXELS, c.stripe), spot(MAP_TEXELS, c.spot);
        // A new canvas for each case is required: all cases draw at the same depths, and a pixel
        // whose stored depth equals the new one is kept.
        Canvas canvas;
        // seven pixels: one full group and one masked to three lanes
        drawTextureLightSpan(
            4, 10, 17, end24_8(10, 20, 30, 40, 5000), end24_8(200, 220, 300, 310, 6000),
            {spot.data(), stripes.data(), nullptr}, canvas.color.data(), canvas.depth.data());
        for (int x = 10; x < 17; ++x) EXPECT_EQ(canvas.pixel(x, 4), c.expected) << x;
        EXPECT_EQ(canvas.pixel(17, 4), 0u);
    }
}

// The depth test is strict: pixel 1 already holds 1008, exactly the new depth, and must stay. An
// entry of -1 means nothing is placed there. Nine pixels make two full groups and a last one with
// a single pixel, and kept pixels sit beside drawn ones in both full groups.
TEST(TextureLightSpan, GroupKeepsThePixelsThatFailTheDepthTest) {
    const Maps maps;
    Canvas canvas;
    const uint32_t KEPT = 0x12345678u;
    // stored depth equal to (pixel 1), nearer than (pixels 2, 6) the new one
    const int32_t stored[] = {-1, 1000 + 1 * 8, 0, -1, -1, -1, 900, -1, -1};
    for (int k = 0; k < 9; ++k) {
        if (stored[k] >= 0) {
            canvas.depthAt(k, 3) = stored[k];
            canvas.pixel(k, 3) = KEPT;
        }
    }
    // every step a whole number: sphere (300, 100), normal (256, 512), depth 8
    const MapLightEnd left = {10 * 256, 30 * 256, 5 * 256, 7 * 256, 1000};
    const MapLightEnd right = {10 * 256 + 9 * 300, 30 * 256 + 9 * 100, 14 * 256, 25 * 256,
                               1000 + 9 * 8};
    // The ends are passed right to left on purpose: the span must order them itself and give the
    // same pixels as from 0 to 9.
    drawTextureLightSpan(3, 9, 0, right, left,
                         {maps.lightSpot.data(), maps.stripes.data(), nullptr}, canvas.color.data(),
                         canvas.depth.data());
    for (int k = 0; k < 9; ++k) {
        if (stored[k] >= 0) {
            EXPECT_EQ(canvas.pixel(k, 3), KEPT) << k;
            EXPECT_EQ(canvas.depthAt(k, 3), stored[k]) << k;
            continue;
        }
        const uint32_t t = maps.stripes[mapIndex(left.mapU + 300 * k, left.mapV + 100 * k)];
        // The normal pair moves one column and two rows per pixel from column 5, row 7, so the
        // texel can be named without mapIndex.
        const uint32_t s = maps.lightSpot[(7 + 2 * k) * MAP_SIZE + 5 + k];
        EXPECT_EQ(canvas.pixel(k, 3), productRef(t, s)) << k;
        EXPECT_EQ(canvas.depthAt(k, 3), 1000 + 8 * k) << k;
    }
}

// The two roundings differ visibly here. Truncating the map step to 255 would leave pixel 1 in
// column 0, and rounding the depth step to -2 would store 998.
TEST(TextureLightSpan, MapCoordinatesRoundAndDepthTruncates) {
    const Maps maps;
    const std::vector<uint32_t> white(MAP_TEXELS, 0xFFFFFFFFu);
    Canvas canvas;
    // over two pixels: normalU 255.5 -> 256 per pixel, depth -1.5 -> -1
    drawTextureLightSpan(0, 0, 2, {0, 0, 0, 3 * 256, 1000}, {0, 0, 511, 3 * 256, 997},
                         {maps.lightSpot.data(), white.data(), nullptr}, canvas.color.data(),
                         canvas.depth.data());
    EXPECT_EQ(canvas.pixel(1, 0), productRef(0xFFFFFFFFu, spotCode(1, 3)));
    EXPECT_EQ(canvas.depthAt(1, 0), 999);
}

// Steps come from the unclipped length 15, not from the 5 visible pixels, and the clipped part is
// skipped by whole steps. Depth at pixel 0 is 3000 - 10 * 10 = 2900. Unlike Gouraud colours,
// coordinates keep their fraction: normal u starts at 10 * 200 = 2000, which is 7.8 texels, and
// reaches column 8 at pixel 1.
TEST(TextureLightSpan, ClippedSpanStartsExactlyTheClippedStepsIn) {
    const Maps maps;
    Canvas canvas;
    // x -10..5: pixel 0 is ten steps of the length-15 span in
    const MapLightEnd left = {0, 0, 0, 0, 3000};
    const MapLightEnd right = {1000, 2000, 3000, 4000, 3000 - 151};
    drawTextureLightSpan(7, -10, 5, left, right,
                         {maps.lightSpot.data(), maps.stripes.data(), nullptr}, canvas.color.data(),
                         canvas.depth.data());
    const int32_t su = spanStepRounded(0, 1000, 15), sv = spanStepRounded(0, 2000, 15);
    const int32_t nu = spanStepRounded(0, 3000, 15), nv = spanStepRounded(0, 4000, 15);
    for (int x = 0; x < 5; ++x) {
        const int n = 10 + x;
        const uint32_t t = maps.stripes[mapIndex(n * su, n * sv)];
        const uint32_t s = maps.lightSpot[mapIndex(n * nu, n * nv)];
        EXPECT_EQ(canvas.pixel(x, 7), productRef(t, s)) << x;
        EXPECT_EQ(canvas.depthAt(x, 7), 3000 + n * (-151 / 15)) << x;
    }
    EXPECT_EQ(canvas.pixel(5, 7), 0u);
}

}  // namespace
