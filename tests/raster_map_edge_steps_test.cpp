// The map modes' edge steps cover only 255/256 of an edge (EDGE_STEP_SCALE),
// and side B restarts exactly at the middle vertex: one table over modes 6,
// 3 and 7, each drawn through the mode table into a picture smaller than
// the screen. Modes 6 and 3 step the normal pair by the reciprocal estimate
// and the depth exactly; mode 7 steps x and depth as well, by the 255-scaled
// division.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/mode_row.h"
#include "frame/modes.h"
#include "raster/raster.h"
#include "tests/raster_fixtures.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr int32_t ANY_DEPTH = INT32_MIN;

// A pixel the face must leave as cleared (color NOT_DRAWN), or draw with the
// colour and, unless ANY_DEPTH, the depth.
constexpr uint32_t NOT_DRAWN = 0;
struct Pixel {
    int x, y;
    uint32_t color;
    int32_t depth = ANY_DEPTH;
};

struct Case {
    RenderMode mode;
    ScreenPoint points[3];
    MapCoord normal[3];
    int16_t z[3];
    std::vector<Pixel> pixels;
};

// Edge 0->1 runs down column 0 over 10 rows while the normal's u goes
// 0 -> 100; the long edge lies to its right, so side B is every row's left
// end: it reaches columns 9, 19, ..., 89 of the light-spot map rather than
// 10, 20, ..., 90, then restarts at 100. The bump map pushes mode 3's
// column by 3.
std::vector<Pixel> leftEdge(int push, bool textured) {
    const auto color = [&](int column) {
        const uint32_t spot = spotCode(column + push, 7);
        return textured ? productRef(WHITE, spot) : spot;
    };
    std::vector<Pixel> out;
    for (int row = 1; row < 10; ++row) out.push_back({0, row, color(10 * row - 1)});
    out.push_back({0, 10, color(100), 50 * 256});
    out.push_back({0, 20, NOT_DRAWN});
    return out;
}

// Edge 0->1 goes from x 0 to 100 over 10 rows and is every row's right end;
// the long edge 0->2 stays at x 0 with depth 100 -> 120 over 20 rows: the
// right end reaches 9, 19, ..., 89 where mode 6 reaches 10, 20, ..., 90, the
// depth 255 of every 256 a row, and side B restarts exactly at the middle
// vertex, then steps -2550 per row.
std::vector<Pixel> rightEdge() {
    const uint32_t color = productRef(spotCode(50 + 3, 60), WHITE);
    std::vector<Pixel> out;
    for (int row = 1; row < 10; ++row) {
        const int end = 10 * row - 1;
        out.push_back({end - 1, row, color});
        out.push_back({end, row, NOT_DRAWN});
        out.push_back({0, row, color, 100 * 256 + 255 * row});
    }
    out.push_back({99, 10, color});
    out.push_back({100, 10, NOT_DRAWN});
    out.push_back({89, 11, color});
    out.push_back({90, 11, NOT_DRAWN});
    return out;
}

TEST(MapEdgeSteps, EdgesCoverOnly255Of256AndSideBRestartsAtTheMiddleVertex) {
    Maps maps;
    maps.stripes.assign(MAP_TEXELS, WHITE);
    // left neighbour of the faces' bump texel (200, 200): column + 3
    maps.height(199, 200) = 3;
    const RasterMaps raster = {maps.lightSpot.data(), maps.stripes.data(), maps.bump.data()};
    const Case cases[] = {
        {MODE_STRIPES_LIGHT,
         {point(0, 0), point(0, 10), point(60, 20)},
         {{0, 7}, {100, 7}, {300, 7}},
         {50, 50, 50},
         leftEdge(0, true)},
        {MODE_BUMP,
         {point(0, 0), point(0, 10), point(60, 20)},
         {{0, 7}, {100, 7}, {300, 7}},
         {50, 50, 50},
         leftEdge(3, false)},
        {MODE_STRIPES_BUMP,
         {point(0, 0), point(100, 10), point(0, 20)},
         {{50, 60}, {50, 60}, {50, 60}},
         {100, 100, 120},
         rightEdge()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describeMode(c.mode).name);
        FaceInputs in{};
        in.pictureWidth = 128;
        in.pictureHeight = 32;
        for (int i = 0; i < 3; ++i) {
            in.points[i] = c.points[i];
            in.normalCoords[i] = c.normal[i];
            in.sphereCoords[i] = {200, 200};
            in.screenZ[i] = c.z[i];
        }
        GuardedCanvas canvas(in.pictureWidth, in.pictureHeight);
        drawFace(modeRow(c.mode), in, raster, canvas.target());
        EXPECT_TRUE(canvas.guardsIntact());
        for (const Pixel& p : c.pixels) {
            SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
            if (p.color == NOT_DRAWN) {
                EXPECT_FALSE(canvas.drawn(p.x, p.y));
                continue;
            }
            EXPECT_EQ(canvas.colorAt(p.x, p.y), p.color);
            if (p.depth != ANY_DEPTH) {
                EXPECT_EQ(canvas.depthAt(p.x, p.y), p.depth);
            }
        }
    }
}

}  // namespace
