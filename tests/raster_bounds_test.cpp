// Every triangle routine, one row per triangle mode, keeps its writes inside
// the buffers and its reads inside the maps whatever the corners: at the
// ends of the 16-bit range, with heights whose 16-bit difference wraps, or
// all in one point. The guards catch a write outside the buffers; exactly
// sized maps let the address sanitizer catch a read outside a map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "raster/raster.h"
#include "tests/raster_fixtures.h"

namespace {

// Per-vertex values at the ends of their ranges.
const MapCoord SPHERE[3] = {{0, 65535}, {65535, 0}, {32768, 12345}};
const MapCoord NORMAL[3] = {{32768, 0}, {510, 32768}, {0xFFFF, 255}};
const int16_t Z[3] = {-32768, 32767, 0};
const GouraudVertex GOURAUD[3] = {
    {0xFFFF, 0, 255, -32768}, {0, 0xFFFF, 0, 32767}, {255, 128, 0xFFFF, 0}};

using DrawTriangle =
    std::function<void(const Maps&, const ScreenPoint pts[3], GuardedCanvas& canvas)>;

struct TriangleRoutine {
    const char* mode;
    DrawTriangle draw;
};

const TriangleRoutine ROUTINES[] = {
    {"0 flat",
     [](const Maps&, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawFlatTriangle(pts, Z, 0xFF123456u, c.color(), c.depth());
     }},
    {"1 Gouraud",
     [](const Maps&, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawGouraudTriangle(pts, GOURAUD, c.color(), c.depth());
     }},
    {"2 light-spot map",
     [](const Maps& m, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawTexturedTriangle(m.lightSpot.data(), pts, NORMAL, Z, c.color(), c.depth());
     }},
    {"3 bump",
     [](const Maps& m, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawBumpTriangle(pts, SPHERE, NORMAL, Z, c.depth(), c.color(), m.lightSpot.data(),
                          m.bump.data());
     }},
    {"4 stripes",
     [](const Maps& m, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawTexturedTriangle(m.stripes.data(), pts, SPHERE, Z, c.color(), c.depth());
     }},
    {"5 stripes x Gouraud",
     [](const Maps& m, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawTexturedGouraudTriangle(m.stripes.data(), pts, GOURAUD, SPHERE, c.color(), c.depth());
     }},
    {"6 stripes x light map",
     [](const Maps& m, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawTextureLightTriangle(pts, SPHERE, NORMAL, Z, c.depth(), c.color(), m.lightSpot.data(),
                                  m.stripes.data());
     }},
    {"7 stripes x bump",
     [](const Maps& m, const ScreenPoint pts[3], GuardedCanvas& c) {
         drawBumpTexturedTriangle(pts, SPHERE, NORMAL, Z, c.depth(), m.stripes.data(), SPHERE,
                                  c.color(), m.lightSpot.data(), m.bump.data());
     }},
};

TEST(TriangleRoutines, HugeAndWrappedTrianglesStayInsideBuffersAndMaps) {
    const Maps maps = roughMaps();
    const ScreenPoint cornerSets[][3] = {
        {point(-32768, -32768), point(32767, 100), point(100, 32767)},
        {point(-32768, 0), point(-32768, 449), point(799, -32768)},
        {point(0, -32768), point(400, 32767), point(-32768, 200)},
        {point(32767, 0), point(-32768, 1), point(400, 449)},
        {point(-32768, 32767), point(32767, -32768), point(0, 0)},
        {point(400, 200), point(400, 200), point(400, 200)},
        {point(-100, 10), point(900, 10), point(400, 10)},
    };
    for (const TriangleRoutine& routine : ROUTINES) {
        for (size_t set = 0; set < std::size(cornerSets); ++set) {
            GuardedCanvas canvas;
            routine.draw(maps, cornerSets[set], canvas);
            EXPECT_TRUE(canvas.guardsIntact()) << "mode " << routine.mode << ", corner set " << set;
        }
    }
}

}  // namespace
