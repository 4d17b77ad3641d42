// Every mode's rasterizer keeps its writes inside the buffers and its reads
// inside the maps whatever the corners: at the ends of the 16-bit range,
// with heights whose 16-bit difference wraps, or all in one point. The
// guards catch a write outside the buffers; exactly sized maps let the
// address sanitizer catch a read outside a map. The modes come from the
// mode table.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "raster/raster.h"
#include "tests/raster_fixtures.h"

namespace {

// Per-vertex values at the ends of their ranges.
const MapCoord SPHERE[3] = {{0, 65535}, {65535, 0}, {32768, 12345}};
const MapCoord NORMAL[3] = {{32768, 0}, {510, 32768}, {0xFFFF, 255}};
const int16_t Z[3] = {-32768, 32767, 0};
const GouraudVertex GOURAUD[3] = {
    {0xFFFF, 0, 255, -32768}, {0, 0xFFFF, 0, 32767}, {255, 128, 0xFFFF, 0}};

// A face at the given corners with every mode's values at their ends; the
// line runs between corners 1 and 0 where they lie in the picture.
FaceInputs extremeFace(const ScreenPoint pts[3], int width, int height) {
    FaceInputs in{};
    in.pictureWidth = width;
    in.pictureHeight = height;
    for (int i = 0; i < 3; ++i) {
        in.points[i] = pts[i];
        in.screenZ[i] = Z[i];
        in.normalCoords[i] = NORMAL[i];
        in.sphereCoords[i] = SPHERE[i];
        in.gouraud[i] = GOURAUD[i];
    }
    in.faceColor = 0xFF123456u;
    const auto lineEnd = [&](int i) {
        return LineVertex{pointX(pts[i]), pointY(pts[i]), Z[i], 255, 0, 0xFF};
    };
    in.lineFirst = lineEnd(1);
    in.lineSecond = lineEnd(0);
    return in;
}

TEST(ModeRasterizers, HugeAndWrappedFacesStayInsideBuffersAndMaps) {
    const Maps testMaps = roughMaps();
    const RasterMaps maps = {testMaps.lightSpot.data(), testMaps.stripes.data(),
                             testMaps.bump.data()};
    const ScreenPoint cornerSets[][3] = {
        {point(-32768, -32768), point(32767, 100), point(100, 32767)},
        {point(-32768, 0), point(-32768, 449), point(799, -32768)},
        {point(0, -32768), point(400, 32767), point(-32768, 200)},
        {point(32767, 0), point(-32768, 1), point(400, 449)},
        {point(-32768, 32767), point(32767, -32768), point(0, 0)},
        {point(400, 200), point(400, 200), point(400, 200)},
        {point(-100, 10), point(900, 10), point(400, 10)},
    };
    // the design's size, odd ones, one smaller than a group of four in a
    // row, and a large one
    const struct {
        int width, height;
    } sizes[] = {{SCREEN_WIDTH, SCREEN_HEIGHT}, {333, 201}, {16, 16}, {1920, 1080}};
    for (const auto& size : sizes) {
        for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
            for (size_t set = 0; set < std::size(cornerSets); ++set) {
                GuardedCanvas canvas(size.width, size.height);
                drawFace(modeRow(mode), extremeFace(cornerSets[set], size.width, size.height), maps,
                         canvas.target());
                EXPECT_TRUE(canvas.guardsIntact()) << "mode " << int(mode) << ", corner set " << set
                                                   << ", " << size.width << " x " << size.height;
            }
        }
    }
}

}  // namespace
