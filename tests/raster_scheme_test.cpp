// The triangle scheme shared by the flat, Gouraud and affine textured
// rasterizers: sort, reject, rows, span ends and groupings, clipping and the
// depth test. Every case runs through all three and is checked against a
// plain scalar model that steps every row and computes every pixel as
// start + i * step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/spans.h"
#include "raster/whole_screen.h"
#include "state/state.h"
#include "tests/raster_fixtures.h"

namespace {

enum class Kind { Flat, Gouraud, Textured };

// A corner as the tests give it: position, depth and three 16-bit values
// (blue, green, red for Gouraud; u, v for the textured rasterizer).
struct Corner {
    int16_t x, y, z;
    // Unsigned here, but the textured checks read p and q as signed 16-bit values, so 32768 and
    // above count as negative.
    uint16_t p, q, r;
};

// One end of a span in the format the side hands over: depth in full fixed
// point; colours as integers, or coordinates in full 24.8.
struct SpanEnd {
    int16_t x;
    int32_t z;
    int32_t p, q, r;
};

// The top byte is zero so that the 0xFF which the flat rasterizer must put there shows up in the
// comparison.
constexpr uint32_t FLAT_SPAN_COLOR = 0x00336699u;

// Depth scale of a span: 16.16 for flat faces and 24.8 for the other two. A screen z of 1000 is
// stored as 65536000 or as 256000, so expected depths must be multiplied by this.
int32_t depthOne(Kind kind) {
    return kind == Kind::Flat ? 65536 : 256;
}

// A face colour that does not depend on the corner order, with a fourth byte
// the rasterizer must replace.
uint32_t faceColorOf(const Corner c[3]) {
    // XOR gives the same result for any order of the corners, which the vertex order test relies
    // on. The masks keep a 16-bit corner value from spilling into the next channel.
    const uint32_t p = c[0].p ^ c[1].p ^ c[2].p, q = c[0].q ^ c[1].q ^ c[2].q;
    const uint32_t r = c[0].r ^ c[1].r ^ c[2].r;
    return (p & 0xFFu) | (q & 0xFFu) << 8 | (r & 0xFFu) << 16 | 0x5A000000u;
}

alignas(16) uint32_t TestMap[MAP_TEXELS];
const uint32_t* testMap() {
    // The initializer of a function-local static runs once, on the first call, so the map is
    // filled before its first use. Rasterizer and model then read the same texels.
    static const bool filled = [] {
        for (uint32_t i = 0; i < MAP_TEXELS; ++i) TestMap[i] = distinctTexel(i);
        return true;
    }();
    (void)filled;
    return TestMap;
}

using Canvas = GuardedCanvas;
constexpr int GUARD = GuardedCanvas::GUARD;

// Drawn takes the output of the rasterizer under test and Expected that of the model, or of a
// reference drawing. Both are shared by all tests in this file.
Canvas Drawn, Expected;

testing::AssertionResult sameBuffers(const Canvas& got, const Canvas& want) {
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        const uint32_t c = got.colorBlock[GUARD + i], wc = want.colorBlock[GUARD + i];
        const int32_t d = got.depthBlock[GUARD + i], wd = want.depthBlock[GUARD + i];
        // Depth is compared as well as colour, so a wrong depth fails even where the colour
        // happens to agree. The first differing pixel ends the search.
        if (c != wc || d != wd) {
            return testing::AssertionFailure()
                   << "pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << "): colour "
                   << std::hex << c << " depth " << d << ", expected colour " << wc << " depth "
                   << wd;
        }
    }
    return testing::AssertionSuccess();
}

// ---- The rasterizers under test ----

void drawTriangle(Kind kind, const Corner c[3], Canvas& canvas) {
    const ScreenPoint pts[3] = {point(c[0].x, c[0].y), point(c[1].x, c[1].y),
                                point(c[2].x, c[2].y)};
    const int16_t z[3] = {c[0].z, c[1].z, c[2].z};
    switch (kind) {
        case Kind::Flat:
            drawFlatTriangle(pts, z, faceColorOf(c), canvas.color(), canvas.depth());
            break;
        case Kind::Gouraud: {
            const GouraudVertex gv[3] = {{c[0].p, c[0].q, c[0].r, c[0].z},
                                         {c[1].p, c[1].q, c[1].r, c[1].z},
                                         {c[2].p, c[2].q, c[2].r, c[2].z}};
            drawGouraudTriangle(pts, gv, canvas.color(), canvas.depth());
            break;
        }
        case Kind::Textured: {
            // The textured rasterizer has two coordinates, so r plays no part in the map lookup.
            const MapCoord uv[3] = {{c[0].p, c[0].q}, {c[1].p, c[1].q}, {c[2].p, c[2].q}};
            drawTexturedTriangle(testMap(), pts, uv, z, canvas.color(), canvas.depth());
            break;
        }
    }
}

void drawSpan(Kind kind, int16_t y, const SpanEnd& a, const SpanEnd& b, Canvas& canvas) {
    switch (kind) {
        case Kind::Flat:
            drawFlatSpan(y, a.x, b.x, a.z, b.z, FLAT_SPAN_COLOR, canvas.color(), canvas.depth());
            break;
        case Kind::Gouraud:
            drawGouraudSpan(y, a.x, b.x, {a.z, a.p, a.q, a.r}, {b.z, b.p, b.q, b.r}, canvas.color(),
                            canvas.depth());
            break;
        case Kind::Textured:
            // The textured ends take depth last, while the Gouraud ends above take it first.
            // Swapping the order would still compile, since the values are all 32-bit integers.
            drawTexturedSpan(y, a.x, b.x, {a.p, a.q, a.z}, {b.p, b.q, b.z}, testMap(),
                             canvas.color(), canvas.depth());
            break;
    }
}

// ---- The scalar model ----

int32_t wrap32(int64_t v) {
    // Keeps the low 32 bits, so 2147483648 becomes -2147483648. The model computes in 64 bits and
    // wraps here, because overflow in signed 32-bit arithmetic would be undefined behaviour.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Attributes in the order {depth, p, q, r}; which are stepped and how.
struct Layout {
    // Attributes at index count and above are neither stepped nor read, so a flat face uses depth
    // alone and a textured one depth, u and v.
    int count;
    int32_t one;      // fixed-point scale of the depth on the edges
    bool integer[4];  // handed from side to span as an integer
};

Layout layoutOf(Kind kind) {
    switch (kind) {
        case Kind::Flat:
            return {1, 65536, {false}};
        case Kind::Gouraud:
            return {4, 256, {false, true, true, true}};
        case Kind::Textured:
            return {3, 256, {false, false, false}};
    }
    return {};
}

using Values = std::array<int32_t, 4>;  // depth, p, q, r

uint8_t saturatedByte(int32_t v24_8) {
    // The shift rounds down before the clamp: -1 becomes -1 and then 0, while 65536 becomes 256
    // and then 255.
    return static_cast<uint8_t>(std::clamp(v24_8 >> 8, 0, 255));
}

uint32_t modelPixel(Kind kind, const Values& v, uint32_t faceColor) {
    switch (kind) {
        case Kind::Flat:
            return faceColor | 0xFF000000u;
        case Kind::Gouraud:
            return saturatedByte(v[1]) | saturatedByte(v[2]) << 8 | saturatedByte(v[3]) << 16 |
                   0xFF000000u;
        case Kind::Textured: {
            const uint32_t row = static_cast<uint32_t>(v[2] >> 8);
            const uint32_t column = static_cast<uint32_t>(v[1] >> 8);
            // The mask applies to the whole index, not to row and column separately. Column 512 of
            // row 0 therefore reads column 0 of row 1, and column -1 of row 0 reads the last
            // texel, 262143.
            return testMap()[(row * 512u + column) & 0x3FFFFu];
        }
    }
    return 0;
}

void modelSpan(Kind kind, int32_t y, int32_t xA, int32_t xB, Values a, Values b, uint32_t faceColor,
               Canvas& canvas) {
    // Equal ends must leave here, as dx divides every step below.
    if (y < 0 || y > 449 || xA == xB) return;
    // The attributes have to change places together with the x values, or a span handed in right
    // to left would be shaded in mirror image.
    if (xA > xB) {
        std::swap(xA, xB);
        std::swap(a, b);
    }
    if (xA >= 800 || xB <= 0) return;
    const Layout layout = layoutOf(kind);
    // The length is taken before clipping, so the slope of a span does not depend on how much of
    // it is visible.
    const int64_t dx = xB - xA;
    const int64_t n = xA < 0 ? -xA : 0;
    Values start{}, step{};
    for (int k = 0; k < layout.count; ++k) {
        if (layout.integer[k]) {
            // Integer ends are raised to 24.8 before the division to keep the fraction: 250 down
            // to 3 over 4 pixels is -247 * 256 / 4 = -15808, or -61.75 per pixel.
            step[k] = wrap32(wrap32((static_cast<int64_t>(b[k]) - a[k]) * 256) / dx);
            // Skipping n hidden pixels moves an integer end by a whole number, and the fraction is
            // lost. With a step of 384 (1.5) and n = 3, 1152 >> 8 is 4, so the first visible pixel
            // starts at a + 4, not a + 4.5.
            start[k] = wrap32((a[k] + ((n * step[k]) >> 8)) * 256);
        } else {
            // The difference wraps to 32 bits before it is divided, so ends very far apart can
            // step the wrong way or not at all. The start below keeps its full fraction, unlike
            // the integer case.
            step[k] = wrap32(wrap32(static_cast<int64_t>(b[k]) - a[k]) / dx);
            start[k] = wrap32(a[k] + n * step[k]);
        }
    }
    const int32_t first = std::max(xA, 0), end = std::min(xB, 800);
    for (int32_t x = first; x < end; ++x) {
        Values v{};
        for (int k = 0; k < layout.count; ++k) {
            // Counted from the first visible pixel, because start already includes the n skipped
            // steps.
            v[k] = wrap32(start[k] + static_cast<int64_t>(x - first) * step[k]);
        }
        int32_t& stored = canvas.depth()[y * 800 + x];
        // The comparison is signed and strict: at equal depth the stored pixel stays, so the face
        // drawn first wins.
        if (v[0] < stored) {
            stored = v[0];
            canvas.color()[y * 800 + x] = modelPixel(kind, v, faceColor);
        }
    }
}

void modelSpanEnds(Kind kind, int16_t y, const SpanEnd& a, const SpanEnd& b, Canvas& canvas) {
    modelSpan(kind, y, a.x, b.x, {a.z, a.p, a.q, a.r}, {b.z, b.p, b.q, b.r}, FLAT_SPAN_COLOR,
              canvas);
}

void modelTriangle(Kind kind, const Corner c[3], Canvas& canvas) {
    // Rejects a face only when all three corners are negative in the same coordinate. Faces beyond
    // the right or bottom edge go on and are dropped span by span in modelSpan.
    if ((c[0].x < 0 && c[1].x < 0 && c[2].x < 0) || (c[0].y < 0 && c[1].y < 0 && c[2].y < 0)) {
        return;
    }
    if (kind == Kind::Textured) {
        for (int i = 0; i < 3; ++i) {
            // One corner outside 0..511 drops the whole textured face, with no clipping or
            // wrapping of the map.
            const int16_t u = static_cast<int16_t>(c[i].p), v = static_cast<int16_t>(c[i].q);
            if (u < 0 || u >= 512 || v < 0 || v >= 512) return;
        }
    }
    std::array<Corner, 3> v = {c[0], c[1], c[2]};
    // Sorts by y alone. Corners at the same height keep the order they were handed in, which
    // decides which of them becomes the middle vertex.
    std::stable_sort(v.begin(), v.end(),
                     [](const Corner& l, const Corner& r) { return l.y < r.y; });

    const Layout layout = layoutOf(kind);
    // Per vertex: x, then the attributes {depth, p, q, r}.
    auto raw = [&](const Corner& k) { return std::array<int32_t, 5>{k.x, k.z, k.p, k.q, k.r}; };
    // Slot 0 is x, always in 24.8. Slot 1 is depth, the one slot whose scale depends on the kind.
    auto one = [&](int slot) { return slot == 1 ? layout.one : 256; };
    const int slots = 1 + layout.count;
    std::array<int32_t, 5> start[3], step[3];
    // Edge 0 runs from top to middle vertex, edge 1 is the long one from top to bottom, and edge 2
    // runs from middle to bottom.
    const int from[3] = {0, 0, 1}, to[3] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (int s = 0; s < slots; ++s) start[i][s] = wrap32(int64_t{raw(v[i])[s]} * one(s));
    }
    for (int e = 0; e < 3; ++e) {
        // The height wraps to 16 bits: from -32768 to 32767 it is 65535, which becomes -1, and the
        // steps of that edge change sign.
        const int16_t dy = static_cast<int16_t>(v[to[e]].y - v[from[e]].y);
        for (int s = 0; s < slots; ++s) {
            // x and attribute differences wrap the same way, so an edge from x -32768 to 32767
            // counts as one pixel to the left.
            const int16_t d = static_cast<int16_t>(raw(v[to[e]])[s] - raw(v[from[e]])[s]);
            // A level edge gets step 0 instead of a division by zero. Other steps are truncated
            // towards zero, so an edge can fall slightly short of its end vertex.
            step[e][s] = dy == 0 ? 0 : wrap32(int64_t{d} * one(s) / dy);
        }
    }
    auto span = [&](int32_t y, const std::array<int32_t, 5>& sideA,
                    const std::array<int32_t, 5>& sideB) {
        Values a{}, b{};
        for (int k = 0; k < layout.count; ++k) {
            // Integer attributes lose their fraction here, once per row. The side itself keeps it,
            // so the error does not build up from row to row.
            a[k] = layout.integer[k] ? sideA[k + 1] >> 8 : sideA[k + 1];
            b[k] = layout.integer[k] ? sideB[k + 1] >> 8 : sideB[k + 1];
        }
        // x is rounded down and then narrowed to 16 bits, so a side that has run far off the
        // screen can wrap round to a column on it.
        modelSpan(kind, y, static_cast<int16_t>(sideA[0] >> 8), static_cast<int16_t>(sideB[0] >> 8),
                  a, b, faceColorOf(c), canvas);
    };
    auto add = [&](std::array<int32_t, 5>& side, const std::array<int32_t, 5>& d) {
        for (int s = 0; s < slots; ++s) side[s] = wrap32(int64_t{side[s]} + d[s]);
    };
    // Side A follows the long edge through both loops, side B the two short ones. Either may be
    // the left one, since modelSpan sorts the ends.
    std::array<int32_t, 5> sideA = start[0], sideB = start[0];
    // Rows above the screen are stepped too and draw nothing, which puts the sides at the right
    // values when row 0 is reached.
    for (int32_t y = v[0].y; y < v[1].y; ++y) {
        span(y, sideA, sideB);
        add(sideA, step[1]);
        add(sideB, step[0]);
    }
    // Side B restarts exactly at the middle vertex, dropping the truncation error of the first
    // edge, while side A carries on. With a level top edge the loop above did not run, and this
    // gives side B its proper start.
    sideB = start[1];
    for (int32_t y = v[1].y; y < v[2].y; ++y) {
        span(y, sideA, sideB);
        add(sideA, step[1]);
        add(sideB, step[2]);
    }
}

// ---- Fixture ----

class Scheme : public testing::TestWithParam<Kind> {
  protected:
    Kind kind() const { return GetParam(); }
    int32_t one() const { return depthOne(GetParam()); }

    void SetUp() override {
        Drawn.clear();
        Expected.clear();
    }
    // Runs after each test, so a write into the guard cells fails the test even if the visible
    // pixels are right.
    void TearDown() override { EXPECT_TRUE(Drawn.guardsIntact()) << "a write left the buffers"; }

    // Neither canvas is cleared here, so repeated calls pile faces up and the depth test decides
    // between them.
    void drawBoth(const Corner c[3]) {
        drawTriangle(kind(), c, Drawn);
        modelTriangle(kind(), c, Expected);
    }
    void drawBothSpans(int16_t y, const SpanEnd& a, const SpanEnd& b) {
        drawSpan(kind(), y, a, b, Drawn);
        modelSpanEnds(kind(), y, a, b, Expected);
    }
    // Ends whose every attribute has a fractional, partly negative step.
    SpanEnd endA(int16_t x) const { return {x, 1300 * one() + 77, 10, 250, 128}; }
    SpanEnd endB(int16_t x) const { return {x, 1000 * one() - 5, 250, 3, 129}; }
    SpanEnd texturedA(int16_t x) const {
        return {x, 1300 * one() + 77, 3 * 256 + 17, 500 * 256 + 255, 0};
    }
    SpanEnd texturedB(int16_t x) const {
        return {x, 1000 * one() - 5, 400 * 256 + 100, 2 * 256, 0};
    }
    // Textured ends need coordinates already in 24.8, whereas Gouraud ends need plain integers.
    // Flat spans ignore these values, so they can share the Gouraud ends.
    SpanEnd left(int16_t x) const { return kind() == Kind::Textured ? texturedA(x) : endA(x); }
    SpanEnd right(int16_t x) const { return kind() == Kind::Textured ? texturedB(x) : endB(x); }
};

struct SpanCase {
    int16_t xA, xB;
    int firstDrawn, endDrawn;  // pixels firstDrawn..endDrawn-1 of the row; equal: none
};

TEST_P(Scheme, SpanDrawsFromItsLeftEndToBeforeItsRightEndWhateverTheGrouping) {
    const SpanCase cases[] = {
        {10, 14, 10, 14},  // one group
        {10, 13, 10, 13},  // one masked group only
        {10, 17, 10, 17},  // one full group and one masked to three lanes
        {17, 10, 10, 17},  // ends handed in reverse
        {10, 11, 10, 11},     {10, 30, 10, 30},        {-10, 5, 0, 5},  // clipped left
        {790, 810, 790, 800},                                           // clipped right
        {-5, 805, 0, 800},    {-32768, 32767, 0, 800}, {5, 5, 0, 0},    // empty
        {800, 900, 0, 0},                                               // right of the screen
        {-20, 0, 0, 0},                                                 // left of the screen
    };
    const int16_t y = 7;
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.xA) + ".." + std::to_string(c.xB));
        Drawn.clear();
        Expected.clear();
        drawBothSpans(y, left(c.xA), right(c.xB));
        EXPECT_TRUE(sameBuffers(Drawn, Expected));
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // ASSERT stops at the first wrong column, which avoids hundreds of messages for a
            // single misplaced end.
            ASSERT_EQ(Drawn.drawn(x, y), x >= c.firstDrawn && x < c.endDrawn) << "x " << x;
        }
        // The loop above looks at one row, so the total is needed to catch pixels written to other
        // rows.
        EXPECT_EQ(Drawn.drawnCount(), c.endDrawn - c.firstDrawn);
    }
}

TEST_P(Scheme, LeftClipStartsTenStepsIntoTheWholeSpan) {
    // -10..5: steps of length 15, so 10 per pixel; pixel 0 is the eleventh.
    drawSpan(kind(), 3, {-10, 100 * one(), 0, 0, 0}, {5, 250 * one(), 0, 0, 0}, Drawn);
    // The step is (250 - 100) / 15 = 10, and the ten hidden pixels bring column 0 to 100 + 10 * 10
    // = 200.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Drawn.depthAt(x, 3), (200 + 10 * x) * one()) << x;
    EXPECT_FALSE(Drawn.drawn(5, 3));
}

TEST_P(Scheme, RightClipKeepsTheStepsOfTheWholeSpan) {
    // 790..810: steps of length 20, so 10 per pixel.
    drawSpan(kind(), 3, {790, 100 * one(), 0, 0, 0}, {810, 300 * one(), 0, 0, 0}, Drawn);
    // Column 799 must hold 190. Stretching the depths over the ten visible pixels would give steps
    // of 20 and a depth of 280 there.
    for (int x = 790; x < 800; ++x) EXPECT_EQ(Drawn.depthAt(x, 3), (100 + 10 * (x - 790)) * one());
    EXPECT_FALSE(Drawn.drawn(0, 4)) << "the row must not run on into the next";
    EXPECT_EQ(Drawn.drawnCount(), 10);
}

TEST_P(Scheme, OnlyRowsZeroTo449AreDrawn) {
    const struct {
        int16_t y;
        bool drawn;
    } rows[] = {{-1, false}, {0, true}, {449, true}, {450, false}, {-32768, false}, {32767, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.y);
        Drawn.clear();
        drawSpan(kind(), row.y, left(10), right(20), Drawn);
        EXPECT_EQ(Drawn.drawnCount(), row.drawn ? 10 : 0);
        if (row.drawn) {
            EXPECT_TRUE(Drawn.drawn(10, row.y) && Drawn.drawn(19, row.y));
        }
    }
}

TEST_P(Scheme, EachPixelIsDrawnOnlyWhereStrictlyNearerAndKeepsItsValuesOtherwise) {
    const int32_t d = 1000 * one();
    // Stored depths over pixels 10..20: two full groups and one masked to three lanes;
    // the signed comparison keeps INT32_MIN and negative depths.
    const int32_t stored[] = {DEPTH_CLEAR, d - 1,    d + 1, INT32_MIN, d,        INT32_MAX,
                              -5,          d + 1000, d,     d + 1,     INT32_MIN};
    constexpr uint32_t KEPT = 0xDEADBEEFu;
    for (Canvas* canvas : {&Drawn, &Expected}) {
        for (int i = 0; i < 11; ++i) {
            canvas->depth()[5 * SCREEN_WIDTH + 10 + i] = stored[i];
            canvas->color()[5 * SCREEN_WIDTH + 10 + i] = KEPT;
        }
    }
    SpanEnd a = left(10), b = right(21);
    // Equal depths at both ends make the depth step zero, so each of the 11 pixels is tested with
    // exactly d while the other attributes still vary.
    a.z = b.z = d;
    drawBothSpans(5, a, b);
    EXPECT_TRUE(sameBuffers(Drawn, Expected));
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        if (stored[i] > d) {
            EXPECT_EQ(Drawn.depthAt(10 + i, 5), d);
        } else {
            EXPECT_EQ(Drawn.depthAt(10 + i, 5), stored[i]);
            EXPECT_EQ(Drawn.colorAt(10 + i, 5), KEPT);
        }
    }
}

TEST_P(Scheme, FaceAtEqualDepthKeepsTheFirstFaceAndANearerOneReplacesIt) {
    Corner first[3] = {
        {100, 50, 1000, 10, 20, 30}, {300, 80, 1000, 60, 70, 80}, {150, 200, 1000, 90, 100, 110}};
    Corner second[3] = {{100, 50, 1000, 200, 210, 220},
                        {300, 80, 1000, 230, 240, 250},
                        {150, 200, 1000, 5, 15, 25}};
    drawTriangle(kind(), first, Drawn);
    drawTriangle(kind(), first, Expected);
    ASSERT_GT(Drawn.drawnCount(), 0);
    drawTriangle(kind(), second, Drawn);
    // The second face covers the same pixels at the same depth, so the picture must still be the
    // first face alone.
    EXPECT_TRUE(sameBuffers(Drawn, Expected));

    for (Corner& c : second) c.z = 999;
    drawTriangle(kind(), second, Drawn);
    // Expected is cleared and receives the nearer face alone, which is right because that face
    // covers every pixel of the first one.
    Expected.clear();
    drawTriangle(kind(), second, Expected);
    EXPECT_TRUE(sameBuffers(Drawn, Expected));
}

// Named corner sets. The overflow test below uses this type too, and there the faces are compared
// with the model and need not be empty.
struct NothingCase {
    const char* name;
    Corner c[3];
};

TEST_P(Scheme, DegenerateAndOffScreenFacesDrawNothing) {
    // These faces are lost at different stages. Collinear corners put both sides at the same x, so
    // the spans are empty; the all-negative faces reach across the screen in their other
    // coordinate and meet the early reject.
    const NothingCase cases[] = {
        {"zero height",
         {{10, 20, 1000, 1, 2, 3}, {50, 20, 1000, 4, 5, 6}, {30, 20, 1000, 7, 8, 9}}},
        {"collinear", {{10, 10, 1000, 1, 2, 3}, {20, 20, 1000, 4, 5, 6}, {30, 30, 1000, 7, 8, 9}}},
        {"all x negative",
         {{-1, -300, 1000, 1, 2, 3}, {-32768, 300, 1000, 4, 5, 6}, {-5, 900, 1000, 7, 8, 9}}},
        {"all y negative",
         {{-300, -1, 1000, 1, 2, 3}, {1200, -32768, 1000, 4, 5, 6}, {400, -5, 1000, 7, 8, 9}}},
        {"right of the screen",
         {{800, 10, 1000, 1, 2, 3}, {900, 100, 1000, 4, 5, 6}, {1500, 50, 1000, 7, 8, 9}}},
        {"below the screen",
         {{10, 450, 1000, 1, 2, 3}, {700, 460, 1000, 4, 5, 6}, {300, 900, 1000, 7, 8, 9}}},
    };
    for (const NothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        drawTriangle(kind(), c.c, Drawn);
        EXPECT_EQ(Drawn.drawnCount(), 0);
    }
}

TEST_P(Scheme, TwoCornersLeftOfTheScreenAreClippedAtColumnZero) {
    const Corner c[3] = {
        {-50, 10, 1000, 1, 2, 3}, {-50, 100, 1000, 4, 5, 6}, {100, 55, 1000, 7, 8, 9}};
    drawBoth(c);
    EXPECT_TRUE(sameBuffers(Drawn, Expected));
    EXPECT_TRUE(Drawn.drawn(0, 55));
    // Row 55 is the middle vertex, where side B restarts at exactly 100. Stepping on from the top
    // instead would give (-12800 + 45 * 853) >> 8 = 99, and column 99 would be missing.
    EXPECT_TRUE(Drawn.drawn(99, 55));
    EXPECT_FALSE(Drawn.drawn(100, 55));
}

TEST_P(Scheme, TriangleCoversItsTopRowButNotItsBottomRow) {
    // Top y 10, bottom y 20: row 10 + k spans 50 + 5k .. 150 - 5k.
    const Corner c[3] = {
        {50, 10, 1000, 1, 2, 3}, {150, 10, 1000, 4, 5, 6}, {100, 20, 1000, 7, 8, 9}};
    drawTriangle(kind(), c, Drawn);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int k = y - 10;
            // Both slanted edges move by exactly 5 columns per row, so no truncation blurs the
            // expected shape. Row 19 is the last one, spanning 95 to 104.
            const bool inside = k >= 0 && k < 10 && x >= 50 + 5 * k && x < 150 - 5 * k;
            ASSERT_EQ(Drawn.drawn(x, y), inside) << "(" << x << ", " << y << ")";
        }
    }
}

TEST_P(Scheme, VertexOrderDoesNotChangeTheImage) {
    // One face with three different heights, one with a level top and one with a level bottom. In
    // the last two, the order of the corners decides how the tie in y is broken, yet the image
    // must not change.
    const Corner faces[][3] = {
        {{120, 40, 1000, 10, 200, 30}, {400, 90, 1100, 250, 20, 140}, {60, 300, 900, 70, 90, 255}},
        {{50, 10, 1000, 10, 200, 30}, {150, 10, 1040, 250, 20, 140}, {100, 60, 980, 70, 90, 255}},
        {{50, 10, 1000, 10, 200, 30}, {150, 60, 1040, 250, 20, 140}, {100, 60, 980, 70, 90, 255}},
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& face : faces) {
        Expected.clear();
        drawTriangle(kind(), face, Expected);
        ASSERT_GT(Expected.drawnCount(), 0);
        for (const auto& order : orders) {
            SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) +
                         std::to_string(order[2]));
            const Corner permuted[3] = {face[order[0]], face[order[1]], face[order[2]]};
            Drawn.clear();
            drawTriangle(kind(), permuted, Drawn);
            EXPECT_TRUE(sameBuffers(Drawn, Expected));
        }
    }
}

// Deterministic scattered faces: mostly small, some crossing the edges of the
// screen, all drawn into one buffer so the depth test decides between them.
std::vector<std::array<Corner, 3>> scatteredFaces(Kind kind) {
    // The fixed seed makes the faces the same on each run. Adding, removing or reordering calls to
    // next changes all the faces after that point.
    uint32_t seed = 12345;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        // Both bounds are included: next(600, 1400) takes the remainder by 801, which is 0 to 800,
        // and adds 600.
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    std::vector<std::array<Corner, 3>> faces;
    for (int f = 0; f < 300; ++f) {
        // Centres reach 100 pixels beyond the screen on each side, and every tenth face may be up
        // to five times as large, so that clipping is exercised as well.
        const int cx = next(-100, 900), cy = next(-100, 550),
                  size = next(1, f % 10 == 0 ? 400 : 80);
        std::array<Corner, 3> face;
        for (Corner& c : face) {
            c.x = static_cast<int16_t>(cx + next(-size, size));
            c.y = static_cast<int16_t>(cy + next(-size, size));
            c.z = static_cast<int16_t>(next(600, 1400));
            // Textured coordinates stop at 511, because a single corner beyond that would make the
            // whole face vanish.
            const int limit = kind == Kind::Textured ? 511 : 255;
            c.p = static_cast<uint16_t>(next(0, limit));
            c.q = static_cast<uint16_t>(next(0, limit));
            c.r = static_cast<uint16_t>(next(0, 255));
        }
        faces.push_back(face);
    }
    return faces;
}

TEST_P(Scheme, ScatteredFacesMatchTheScalarModelExactly) {
    for (const auto& face : scatteredFaces(kind())) drawBoth(face.data());
    // Guards against a hollow pass: two nearly empty pictures would also match.
    EXPECT_GT(Drawn.drawnCount(), 10000);
    EXPECT_TRUE(sameBuffers(Drawn, Expected));
}

// In the wrapped dx case the edge from -32768 to 32767 has a difference of -1, so over 10 rows x
// steps by -256 / 10 = -25 and not by thousands of columns. Rasterizer and model have to agree on
// such results, however odd the shape.
TEST_P(Scheme, OverflowedCornersStayInsideTheBuffersAndMatchTheModel) {
    // Corners at -32768 as an overflowed projection hands them on, and
    // heights beyond 32767 whose 16-bit dy wraps negative.
    const NothingCase cases[] = {
        {"corner at -32768",
         {{-32768, 200, 1000, 10, 20, 30},
          {400, -32768, 1200, 200, 100, 0},
          {32767, 32767, 800, 255, 255, 255}}},
        {"wrapped dy",
         {{0, -32768, -32768, 0, 0, 0},
          {400, 32767, 32767, 255, 255, 7},
          {799, 0, 1000, 100, 50, 25}}},
        {"wrapped dx",
         {{-32768, 0, 1000, 0, 0, 0}, {32767, 10, 1000, 255, 255, 255}, {0, 449, 1000, 9, 9, 9}}},
        {"all corners overflowed",
         {{-32768, -32768, -32768, 0, 0, 0},
          {-32768, 32767, -32768, 1, 1, 1},
          {32767, -32768, 32767, 2, 2, 2}}},
        {"tall sliver",
         {{0, -32768, 1000, 0, 0, 0},
          {1, 32767, 1000, 255, 255, 255},
          {799, 100, 1000, 128, 128, 128}}},
    };
    for (const NothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn.clear();
        Expected.clear();
        drawBoth(c.c);
        // Checked here as well as in TearDown, so that the trace names the case that wrote
        // outside.
        EXPECT_TRUE(Drawn.guardsIntact());
        EXPECT_TRUE(sameBuffers(Drawn, Expected));
    }
}

TEST_P(Scheme, SpansWithExtremeEndsStayInsideTheBuffersAndMatchTheModel) {
    // In the first pair the depth difference is 4294967295, which wraps to -1; divided by 65535
    // that is 0, so the depth stays at INT32_MIN along the row. The last pair is handed in from
    // right to left.
    const SpanEnd ends[][2] = {
        {{-32768, INT32_MIN, INT32_MIN, INT32_MAX, 0},
         {32767, INT32_MAX, INT32_MAX, INT32_MIN, -1}},
        {{-32767, INT32_MAX, 0, -8388608, 8388607}, {32767, INT32_MIN, -1, 8388607, -8388608}},
        {{0, -5, 300, -300, 100000}, {11, -5, -300, 300, -100000}},
        {{799, 0, INT32_MIN, INT32_MIN, INT32_MIN}, {-32768, 0, INT32_MAX, INT32_MAX, INT32_MAX}},
    };
    for (const auto& e : ends) {
        Drawn.clear();
        Expected.clear();
        drawBothSpans(100, e[0], e[1]);
        EXPECT_TRUE(Drawn.guardsIntact());
        EXPECT_TRUE(sameBuffers(Drawn, Expected));
    }
}

// Runs each TEST_P above once per kind. The function turns the kind into the readable suffix of
// the test name, which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rasterizers, Scheme,
                         testing::Values(Kind::Flat, Kind::Gouraud, Kind::Textured),
                         [](const testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                                 case Kind::Flat:
                                     return std::string("Flat");
                                 case Kind::Gouraud:
                                     return std::string("Gouraud");
                                 case Kind::Textured:
                                     return std::string("Textured");
                             }
                             return std::string();
                         });

}  // namespace
