// Affine textured rasterizer: which texel a pixel gets, the coordinate
// guard, and the texel index as it wraps into the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "raster/raster.h"
#include "raster/spans.h"
#include "raster/whole_screen.h"
#include "state/state.h"
#include "tests/raster_fixtures.h"

namespace {

alignas(16) uint32_t Map[MAP_TEXELS];

uint32_t texel(int row, int column) {
    return Map[row * MAP_SIZE + column];
}

class TexturedTriangle : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (uint32_t i = 0; i < MAP_TEXELS; ++i) Map[i] = distinctTexel(i);
    }
    void SetUp() override {
        std::fill(ColorBuffer, ColorBuffer + PIXEL_COUNT, 0u);
        std::fill(DepthBuffer, DepthBuffer + PIXEL_COUNT, DEPTH_CLEAR);
    }

    static uint32_t colorAt(int x, int y) { return ColorBuffer[y * SCREEN_WIDTH + x]; }
    static bool drawn(int x, int y) { return DepthBuffer[y * SCREEN_WIDTH + x] != DEPTH_CLEAR; }
    static int drawnCount() {
        return static_cast<int>(std::count_if(DepthBuffer, DepthBuffer + PIXEL_COUNT,
                                              [](int32_t d) { return d != DEPTH_CLEAR; }));
    }

    static void drawFace(const int16_t xy[3][2], const MapCoord uv[3]) {
        const ScreenPoint pts[3] = {point(xy[0][0], xy[0][1]), point(xy[1][0], xy[1][1]),
                                    point(xy[2][0], xy[2][1])};
        const int16_t z[3] = {1000, 1000, 1000};
        drawTexturedTriangle(Map, pts, uv, z, ColorBuffer, DepthBuffer);
    }
    static void drawSpan(int16_t y, int16_t xA, int16_t xB, TexturedSpanEnd a, TexturedSpanEnd b) {
        drawTexturedSpan(y, xA, xB, a, b, Map, ColorBuffer, DepthBuffer);
    }
};

const int16_t CORNER_64[3][2] = {{0, 0}, {64, 0}, {0, 64}};

TEST_F(TexturedTriangle, CoordinatesFollowTheFaceAffinely) {
    // Coordinates offset from the screen position by (100, 200): pixel (x, y)
    // samples row y + 200, column x + 100.
    const MapCoord uv[3] = {{100, 200}, {164, 200}, {100, 264}};
    drawFace(CORNER_64, uv);
    ASSERT_GT(drawnCount(), 0);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 70; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            ASSERT_EQ(drawn(x, y), x < 64 - y);
            if (drawn(x, y)) {
                ASSERT_EQ(colorAt(x, y), texel(y + 200, x + 100));
            }
        }
    }
}

TEST_F(TexturedTriangle, CoordinatesAreTruncatedNotRounded) {
    // u 10 + 255/256 samples column 10; v 20 + 255/256 samples row 20.
    const TexturedSpanEnd end = {10 * 256 + 255, 20 * 256 + 255, 256000};
    drawSpan(3, 0, 7, end, end);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(colorAt(x, 3), texel(20, 10)) << x;
}

TEST_F(TexturedTriangle, FaceWithOneCoordinateOffTheMapDrawsNothing) {
    const struct {
        uint16_t u, v;
        bool drawn;
    } cases[] = {{511, 511, true}, {0, 0, true},       {512, 0, false},
                 {0, 512, false},  {0xFFFF, 0, false}, {0, 0x8000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        SetUp();
        const MapCoord uv[3] = {{100, 100}, {120, 100}, {c.u, c.v}};
        drawFace(CORNER_64, uv);
        EXPECT_EQ(drawnCount() > 0, c.drawn);
    }
}

TEST_F(TexturedTriangle, OneTexelFaceIsFilledWithThatTexelFourthByteIncluded) {
    const MapCoord uv[3] = {{7, 9}, {7, 9}, {7, 9}};
    drawFace(CORNER_64, uv);
    ASSERT_GT(drawnCount(), 1000);
    ASSERT_NE(texel(9, 7) >> 24, 0u);
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        if (DepthBuffer[i] != DEPTH_CLEAR) {
            ASSERT_EQ(ColorBuffer[i], texel(9, 7));
        }
    }
}

TEST_F(TexturedTriangle, LeftClippedSpanSamplesTheUnclippedCoordinates) {
    // u 0 to 100 over -10..5: step 1706, advanced exactly by 10 steps to 66.64.
    drawSpan(3, -10, 5, {0, 3 * 256, 256000}, {100 * 256, 3 * 256, 256000});
    const int columns[] = {66, 73, 79, 86, 93};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(colorAt(x, 3), texel(3, columns[x])) << x;
    EXPECT_FALSE(drawn(5, 3));
}

TEST_F(TexturedTriangle, TexelIndexWrapsIntoTheMapInGroupsAndSinglePixelsAlike) {
    // Only a span handed coordinates past the map can reach this; the index
    // is ((v >> 8) * 512 + (u >> 8)) masked to 18 bits.
    const struct {
        int32_t u24_8, v24_8;
        uint32_t index;
    } cases[] = {
        {600 * 256, 0, 600},        // column past the row: next row
        {-1, 0, 0x3FFFF},           // floor(-1/256) = -1
        {5 * 256, 512 * 256, 5},    // row 512 wraps to row 0
        {0, -256, 0x3FFFF - 511},   // row -1 wraps to row 511
        {INT32_MIN, INT32_MIN, 0},  // both at the ends of the 32-bit range
        {INT32_MAX, INT32_MAX, 0x3FDFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        SetUp();
        const TexturedSpanEnd end = {c.u24_8, c.v24_8, 256000};
        drawSpan(3, 0, 7, end, end);  // one full group and one masked to three lanes
        for (int x = 0; x < 7; ++x) EXPECT_EQ(colorAt(x, 3), Map[c.index]) << x;
    }
}

}  // namespace
