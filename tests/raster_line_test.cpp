// Depth-tested shaded lines: which pixels a line covers, what they receive,
// and which lines are dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "raster/whole_screen.h"
#include "state/state.h"

namespace {

using Pixel = std::pair<int, int>;

// ColorBuffer and DepthBuffer are globals that outlive a test, so SetUp has to wipe them or pixels
// from the previous test would count as drawn.
class ShadedLine : public testing::Test {
  protected:
    void SetUp() override { clearBuffers(); }

    static void clearBuffers() {
        std::fill(ColorBuffer, ColorBuffer + PIXEL_COUNT, 0u);
        std::fill(DepthBuffer, DepthBuffer + PIXEL_COUNT, DEPTH_CLEAR);
    }
    static uint32_t colorAt(int x, int y) { return ColorBuffer[y * SCREEN_WIDTH + x]; }
    static int32_t depthAt(int x, int y) { return DepthBuffer[y * SCREEN_WIDTH + x]; }
    // Goes by depth, not colour, so a line drawn in black still counts. A pixel whose written
    // depth equals DEPTH_CLEAR would be missed, so the tests use depths near 1000.
    static std::set<Pixel> drawnPixels() {
        std::set<Pixel> pixels;
        for (int i = 0; i < PIXEL_COUNT; ++i) {
            if (DepthBuffer[i] != DEPTH_CLEAR) pixels.insert({i % SCREEN_WIDTH, i / SCREEN_WIDTH});
        }
        return pixels;
    }
    static void draw(const LineVertex& a, const LineVertex& b) {
        drawShadedLine(a, b, ColorBuffer, DepthBuffer);
    }
    // Both endpoint orders must give the same buffers; returns the pixels drawn.
    static std::set<Pixel> drawBothOrders(const LineVertex& a, const LineVertex& b) {
        draw(a, b);
        // The copies and the pixel set must be taken before clearBuffers(). The second drawing
        // needs a cleared buffer too, because at equal depth it would change nothing and the
        // comparison would pass without testing it.
        const std::vector<uint32_t> color(ColorBuffer, ColorBuffer + PIXEL_COUNT);
        const std::vector<int32_t> depth(DepthBuffer, DepthBuffer + PIXEL_COUNT);
        const std::set<Pixel> pixels = drawnPixels();
        clearBuffers();
        draw(b, a);
        EXPECT_TRUE(std::equal(color.begin(), color.end(), ColorBuffer)) << "colours differ";
        EXPECT_TRUE(std::equal(depth.begin(), depth.end(), DepthBuffer)) << "depths differ";
        return pixels;
    }
};

// screenX, screenY, screenZ, red, green, blue
LineVertex at(int16_t x, int16_t y, int16_t z = 1000) {
    return {x, y, z, 40, 80, 120};
}

struct PixelsCase {
    const char* name;
    LineVertex a, b;
    std::set<Pixel> pixels;
};

TEST_F(ShadedLine, CoversItsStartButNotItsEndInEitherOrder) {
    // The start is the end with the smaller x, or the smaller y on a vertical line, whichever way
    // the ends are handed in. So (799, 449) to (795, 449) leaves out 799. In the shallow case the
    // minor step is 3 * 256 / 10 = 76: column 3 has 228, still row 0, and column 4 has 304, row 1.
    const PixelsCase cases[] = {
        {"horizontal", at(10, 20), at(15, 20), {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {14, 20}}},
        {"vertical", at(5, 10), at(5, 14), {{5, 10}, {5, 11}, {5, 12}, {5, 13}}},
        {"diagonal rising", at(10, 10), at(13, 7), {{10, 10}, {11, 9}, {12, 8}}},
        {"diagonal falling", at(10, 10), at(13, 13), {{10, 10}, {11, 11}, {12, 12}}},
        {"shallow",
         at(0, 0),
         at(10, 3),
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}}},
        {"screen corner",
         at(799, 449),
         at(795, 449),
         {{795, 449}, {796, 449}, {797, 449}, {798, 449}}},
        {"coinciding endpoints", at(30, 30), at(30, 30), {}},
    };
    for (const PixelsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // drawBothOrders does not clear on entry and leaves its second drawing behind, which would
        // otherwise join the next case's pixels.
        clearBuffers();
        EXPECT_EQ(drawBothOrders(c.a, c.b), c.pixels);
    }
}

TEST_F(ShadedLine, SteepLineStepsItsColumnByTheTruncatedMinorStep) {
    // (10, 0) to (5, 20): minor step -5 * 256 / 20 = -64, a quarter column per row.
    const std::set<Pixel> pixels = drawBothOrders(at(10, 0), at(5, 20));
    std::set<Pixel> expected;
    for (int y = 0; y < 20; ++y) {
        // The column is 2560 - 64 * y, shifted down by 8. Row 1 gives 2496, already column 9; row
        // 4 gives 2304, exactly 9; row 5 gives 2240, column 8.
        const int x = y == 0 ? 10 : y <= 4 ? 9 : y <= 8 ? 8 : y <= 12 ? 7 : y <= 16 ? 6 : 5;
        expected.insert({x, y});
    }
    EXPECT_EQ(pixels, expected);
}

TEST_F(ShadedLine, LineWithAnEndpointOffTheScreenIsNotDrawnAtAll) {
    const LineVertex onScreen = at(400, 200);
    // The first four ends lie one pixel beyond the left, top, right and bottom edges. Much of each
    // line would be visible, so clipping it instead of dropping it would fail here.
    const LineVertex offScreen[] = {at(-1, 200), at(400, -1), at(800, 200), at(400, 450),
                                    at(-32768, -32768)};
    for (const LineVertex& off : offScreen) {
        SCOPED_TRACE(testing::Message() << off.screenX << ", " << off.screenY);
        draw(onScreen, off);
        draw(off, onScreen);
        EXPECT_TRUE(drawnPixels().empty());
    }
}

TEST_F(ShadedLine, ChannelsStepFromTheStartTowardsTheEndWithoutReachingIt) {
    // Blue 0 to 255 over four pixels: step 63.75, truncated per pixel.
    LineVertex a = {10, 5, 1000, 0, 0, 0}, b = {14, 5, 1000, 0, 0, 255};
    draw(a, b);
    // The fraction is kept between pixels: 2 * 63.75 = 127.5 gives 127, where adding a truncated
    // step of 63 would give 126.
    const uint8_t blue[] = {0, 63, 127, 191};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(colorAt(10 + i, 5), blue[i]) << i;
}

TEST_F(ShadedLine, PixelHoldsBlueGreenRedAndAlphaZero) {
    draw({10, 5, 1000, 200, 100, 50}, {14, 5, 1000, 200, 100, 50});
    // 200 is 0xC8, 100 is 0x64 and 50 is 0x32, so red sits in bits 16 to 23 and blue in the lowest
    // byte.
    for (int x = 10; x < 14; ++x) EXPECT_EQ(colorAt(x, 5), 0x00C86432u) << x;
}

TEST_F(ShadedLine, ChannelsOutsideTheByteRangeSaturate) {
    draw({10, 5, 1000, 300, -5, 255}, {14, 5, 1000, 300, -5, 255});
    for (int x = 10; x < 14; ++x) EXPECT_EQ(colorAt(x, 5), 0x00FF00FFu) << x;
}

TEST_F(ShadedLine, DepthIsScreenZIn24_8PlusTheInterpolatedPart) {
    // screenZ 1000 to 1003 over four pixels: steps of 192 (0.75).
    draw(at(10, 5, 1000), at(14, 5, 1003));
    // 1000 * 256 = 256000, then 3 * 256 / 4 = 192 more per pixel. The end depth 256768 is not
    // reached.
    const int32_t depths[] = {256000, 256192, 256384, 256576};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(depthAt(10 + i, 5), depths[i]) << i;
}

TEST_F(ShadedLine, CrossingAtEqualDepthKeepsTheFirstLineAndANearerOneReplacesIt) {
    const LineVertex first = {10, 20, 1000, 200, 0, 0}, firstEnd = {15, 20, 1000, 200, 0, 0};
    draw(first, firstEnd);
    draw({12, 18, 1000, 0, 0, 200}, {12, 23, 1000, 0, 0, 200});  // crosses (12, 20)
    EXPECT_EQ(colorAt(12, 20), 0x00C80000u);
    // Row 19 shows that the second line was drawn, so (12, 20) kept its colour through the depth
    // test and not because the line was dropped.
    EXPECT_EQ(colorAt(12, 19), 0x000000C8u);

    draw({12, 18, 999, 0, 0, 200}, {12, 23, 999, 0, 0, 200});
    EXPECT_EQ(colorAt(12, 20), 0x000000C8u);
    EXPECT_EQ(depthAt(12, 20), 999 * 256);
}

}  // namespace
