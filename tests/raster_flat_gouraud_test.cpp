// Flat and Gouraud rasterizers: what each writes into a pixel, in which
// depth format, and how colours cross from the edges to the spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "raster/raster.h"
#include "raster/spans.h"
#include "raster/whole_screen.h"
#include "state/state.h"
#include "tests/raster_fixtures.h"

namespace {

// ColorBuffer and DepthBuffer are globals shared by the tests here, so each fixture clears them in
// SetUp. DEPTH_CLEAR also serves as the "not drawn" mark that drawn and drawnCount look for.
void clearBuffers() {
    std::fill(ColorBuffer, ColorBuffer + PIXEL_COUNT, 0u);
    std::fill(DepthBuffer, DepthBuffer + PIXEL_COUNT, DEPTH_CLEAR);
}

uint32_t colorAt(int x, int y) {
    return ColorBuffer[y * SCREEN_WIDTH + x];
}
int32_t depthAt(int x, int y) {
    return DepthBuffer[y * SCREEN_WIDTH + x];
}
// Coverage is read from depth, not colour, so a pixel painted black still counts as drawn.
bool drawn(int x, int y) {
    return depthAt(x, y) != DEPTH_CLEAR;
}

uint8_t blueAt(int x, int y) {
    return colorAt(x, y) & 0xFF;
}
uint8_t greenAt(int x, int y) {
    return (colorAt(x, y) >> 8) & 0xFF;
}

int drawnCount() {
    return static_cast<int>(std::count_if(DepthBuffer, DepthBuffer + PIXEL_COUNT,
                                          [](int32_t d) { return d != DEPTH_CLEAR; }));
}

// One corner that can feed either rasterizer: z is a whole screen depth and the channels are whole
// values. The flat path ignores the three channels and takes a separate face colour.
struct Vertex {
    int16_t x, y, z;
    uint16_t blue, green, red;
};

void drawFlat(const Vertex v[3], uint32_t faceColor) {
    const ScreenPoint pts[3] = {point(v[0].x, v[0].y), point(v[1].x, v[1].y),
                                point(v[2].x, v[2].y)};
    const int16_t z[3] = {v[0].z, v[1].z, v[2].z};
    drawFlatTriangle(pts, z, faceColor, ColorBuffer, DepthBuffer);
}

void drawGouraud(const Vertex v[3]) {
    const ScreenPoint pts[3] = {point(v[0].x, v[0].y), point(v[1].x, v[1].y),
                                point(v[2].x, v[2].y)};
    const GouraudVertex gv[3] = {{v[0].blue, v[0].green, v[0].red, v[0].z},
                                 {v[1].blue, v[1].green, v[1].red, v[1].z},
                                 {v[2].blue, v[2].green, v[2].red, v[2].z}};
    drawGouraudTriangle(pts, gv, ColorBuffer, DepthBuffer);
}

enum class Rasterizer { Flat, Gouraud };

void draw(Rasterizer r, const Vertex v[3]) {
    if (r == Rasterizer::Flat) {
        drawFlat(v, 0x00808080u);
    } else {
        drawGouraud(v);
    }
}

// ---- Depth, shared by both ----

struct DepthFormatCase {
    Rasterizer rasterizer;
    int32_t one;  // 16.16 for flat, 24.8 for Gouraud
};

class DepthFormat : public testing::TestWithParam<DepthFormatCase> {
  protected:
    void SetUp() override { clearBuffers(); }
};

// Both gradients are whole numbers, so no truncation blurs the result: row 50 ends at x 50 with
// depth 1050. The scan goes to 110 to show that the right end of a row and the bottom row stay
// undrawn, as column 100 - y does.
TEST_P(DepthFormat, DepthIsScreenZInTheRasterizersFixedPoint) {
    // Depth grows by one per column: pixel (x, y) holds 1000 + x.
    const Vertex v[3] = {{0, 0, 1000, 1, 2, 3}, {100, 0, 1100, 1, 2, 3}, {0, 100, 1000, 1, 2, 3}};
    draw(GetParam().rasterizer, v);
    for (int y = 0; y < 110; ++y) {
        for (int x = 0; x < 110; ++x) {
            ASSERT_EQ(drawn(x, y), x < 100 - y) << "(" << x << ", " << y << ")";
            if (drawn(x, y)) {
                ASSERT_EQ(depthAt(x, y), (1000 + x) * GetParam().one);
            }
        }
    }
}

// Both sides fall from 0 to -2, so each row has equal depths at its two ends and only the edge
// step is tested.
TEST_P(DepthFormat, EdgeDepthStepsTruncateTowardZero) {
    // Depth 0 to -2 over three rows: the step -2/3 truncates to -0.666..,
    // which floor would round away from zero.
    const Vertex v[3] = {{0, 0, 0, 1, 2, 3}, {30, 0, 0, 1, 2, 3}, {0, 3, -2, 1, 2, 3}};
    draw(GetParam().rasterizer, v);
    // C++ integer division truncates as well: -131072 / 3 gives -43690 in 16.16 and -512 / 3 gives
    // -170 in 24.8, where floor would give -43691 and -171.
    const int32_t step = -2 * GetParam().one / 3;
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(depthAt(0, y), y * step);
        EXPECT_EQ(depthAt(29 - 10 * y, y), y * step);
        EXPECT_FALSE(drawn(30 - 10 * y, y));
    }
}

INSTANTIATE_TEST_SUITE_P(Rasterizers, DepthFormat,
                         testing::Values(DepthFormatCase{Rasterizer::Flat, 65536},
                                         DepthFormatCase{Rasterizer::Gouraud, 256}),
                         [](const testing::TestParamInfo<DepthFormatCase>& info) {
                             return info.param.rasterizer == Rasterizer::Flat ? "Flat" : "Gouraud";
                         });

// ---- Flat ----

class FlatTriangle : public testing::Test {
  protected:
    void SetUp() override { clearBuffers(); }
};

// All corners have depth 1000, well under the 5000 at which a flat face is no longer drawn.
const Vertex FACE[3] = {
    {100, 50, 1000, 0, 0, 0}, {300, 80, 1000, 0, 0, 0}, {150, 200, 1000, 0, 0, 0}};

// The colours bring fourth bytes of 0, 0x7F and 0xFF, and all must end as 255. Even the zero
// colour is stored as 0xFF000000, which differs from a cleared pixel.
TEST_F(FlatTriangle, EveryPixelGetsTheFaceColorWithFourthByte255) {
    const uint32_t colors[] = {0x00123456u, 0x7F123456u, 0xFFFFFFFFu, 0x00000000u};
    for (uint32_t faceColor : colors) {
        SCOPED_TRACE(faceColor);
        clearBuffers();
        drawFlat(FACE, faceColor);
        // Without this count the loop below would pass on an empty picture, since it checks only
        // drawn pixels.
        ASSERT_GT(drawnCount(), 1000);
        for (int i = 0; i < PIXEL_COUNT; ++i) {
            if (DepthBuffer[i] != DEPTH_CLEAR) {
                ASSERT_EQ(ColorBuffer[i], faceColor | 0xFF000000u);
            }
        }
    }
}

// The three corners share one z, so this fixes the limit between 4999 and 5000 but says nothing
// about how a face with mixed depths is judged.
TEST_F(FlatTriangle, FaceAtDepth5000OrMoreNeverDraws) {
    const struct {
        int16_t z;
        bool drawn;
    } cases[] = {{4999, true}, {5000, false}, {5001, false}, {32767, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        // Needed in every round: pixels left by the 4999 case would make drawnCount positive for
        // the cases that must draw nothing.
        clearBuffers();
        Vertex v[3] = {FACE[0], FACE[1], FACE[2]};
        for (Vertex& corner : v) corner.z = c.z;
        drawFlat(v, 0x00112233u);
        EXPECT_EQ(drawnCount() > 0, c.drawn);
    }
}

TEST_F(FlatTriangle, ShortSpansGetTheSameDepthsAsGroupedPixels) {
    // Right ends chosen so that every length truncates to the step 12345.
    const int32_t left16_16 = 1000 * 65536 + 3;
    for (int16_t length : {1, 2, 3, 7}) {
        SCOPED_TRACE(length);
        clearBuffers();
        // The extra length - 1 is the largest remainder that leaves the quotient alone. For length
        // 3 the difference is 37037, and 37037 / 3 = 12345.67 truncates to 12345, while rounding
        // would give 12346.
        const int32_t right16_16 = left16_16 + length * 12345 + (length - 1);
        drawFlatSpan(9, 10, static_cast<int16_t>(10 + length), left16_16, right16_16, 0x00ABCDEFu,
                     ColorBuffer, DepthBuffer);
        for (int i = 0; i < length; ++i) EXPECT_EQ(depthAt(10 + i, 9), left16_16 + i * 12345) << i;
        EXPECT_EQ(drawnCount(), length);
    }
}

// ---- Gouraud ----

class GouraudTriangle : public testing::Test {
  protected:
    void SetUp() override { clearBuffers(); }
};

// Depth varies across the face while the colour does not, so every colour step must be zero and no
// drift may appear. The expected value packs red 255, green 200 (0xC8) and blue 12 (0x0C) under a
// fourth byte of 255.
TEST_F(GouraudTriangle, SameColorFaceIsFilledWithExactlyThatColor) {
    const Vertex v[3] = {{100, 50, 900, 12, 200, 255},
                         {300, 80, 1100, 12, 200, 255},
                         {150, 200, 1000, 12, 200, 255}};
    drawGouraud(v);
    ASSERT_GT(drawnCount(), 1000);
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        if (DepthBuffer[i] != DEPTH_CLEAR) {
            ASSERT_EQ(ColorBuffer[i], 0xFFFFC80Cu);
        }
    }
}

// In 24.8 the blue step is 65280 / 256 = 255. Pixel 128 holds 32640, which is 127.5 and is cut to
// 127; pixel 255 holds 65025, which is cut to 254. Depth 256000 is 1000 in 24.8.
TEST_F(GouraudTriangle, SpanOf256From0To255EndsOnColor254) {
    // Blue rises 255/256 per pixel, green falls as much; the right end is not drawn.
    drawGouraudSpan(3, 0, 256, {256000, 0, 255, 77}, {256000, 255, 0, 77}, ColorBuffer,
                    DepthBuffer);
    EXPECT_EQ(colorAt(0, 3), 0xFF4DFF00u);
    EXPECT_EQ(colorAt(128, 3), 0xFF4D7F7Fu);
    EXPECT_EQ(colorAt(255, 3), 0xFF4D00FEu);
    EXPECT_FALSE(drawn(256, 3));
}

// The restart value is 66 * 256 = 16896, so pixel 4 holds 16896 + 4 * 1706 = 23720, which is 92.
// Keeping the fraction would start at 17060 and give 86 and 93 in the last two pixels, so those
// two tell the methods apart.
TEST_F(GouraudTriangle, LeftClipRestartsOnTheWholeColorReached) {
    // Blue 0 to 100 over -10..5: step 1706 (6.66 per pixel). Ten clipped
    // pixels reach 66.6, so the span restarts at exactly 66.
    drawGouraudSpan(3, -10, 5, {256000, 0, 0, 0}, {256000, 100, 0, 0}, ColorBuffer, DepthBuffer);
    const uint8_t expected[] = {66, 72, 79, 85, 92};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(blueAt(x, 3), expected[x]) << x;
    EXPECT_FALSE(drawn(5, 3));
}

// The step is 66 * 256 / 42 = 402, and 41 * 402 = 16482 is 64 after the shift. If the edge's
// fraction were carried over, the step would be about 406 and pixel 41 would reach 65.
TEST_F(GouraudTriangle, SideColorsCrossToTheSpanAsWholeValues) {
    // Row 1: side B carries blue 66.67 and x 42.67; the span runs from blue
    // 0 to the whole 66 over 42 pixels (step 402), so pixel 41 gets 64.
    const Vertex v[3] = {{0, 0, 1000, 0, 0, 0}, {64, 0, 1000, 100, 0, 0}, {0, 3, 1000, 0, 0, 0}};
    drawGouraud(v);
    EXPECT_EQ(blueAt(0, 1), 0);
    EXPECT_EQ(blueAt(41, 1), 64);
    EXPECT_FALSE(drawn(42, 1));
}

// Values must be clamped before they are packed into bytes: keeping only the low byte would turn
// -100 into 156 and 400 into 144. The two channels run in opposite directions, so both limits are
// met in the full groups and in the masked one.
TEST_F(GouraudTriangle, ChannelsOutsideTheByteRangeSaturateInFullAndMaskedGroupsAlike) {
    // Eleven pixels, 50 per pixel: blue runs -100..400, green 450..-50.
    // Pixels 0..7 are two full groups, 8..10 a last group masked to three lanes.
    drawGouraudSpan(4, 0, 11, {256000, -100, 450, 128}, {256000, 450, -100, 128}, ColorBuffer,
                    DepthBuffer);
    const uint8_t blue[] = {0, 0, 0, 50, 100, 150, 200, 250, 255, 255, 255};
    const uint8_t green[] = {255, 255, 255, 255, 250, 200, 150, 100, 50, 0, 0};
    for (int x = 0; x < 11; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(blueAt(x, 4), blue[x]);
        EXPECT_EQ(greenAt(x, 4), green[x]);
        // The upper half holds the fourth byte 255 and the constant red 128, which must not be
        // disturbed by the channels that saturate beside it.
        EXPECT_EQ(colorAt(x, 4) >> 16, 0xFF80u);
    }
}

}  // namespace
