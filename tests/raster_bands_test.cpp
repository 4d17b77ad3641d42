// Every mode's rasterizer, its set-up once and then its rows band by band,
// writes exactly what it writes whole: the same pixels, values and order,
// for triangles wholly on screen, cut by every edge, wrapped at the ends of
// the 16-bit range, and for lines of every slope. The modes come from the
// mode table; mode 7's path for two different coordinate copies, which the
// frame never hands it, is drawn beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "raster/raster.h"
#include "tests/raster_fixtures.h"

namespace {

// One face's values, random within their ranges; texture is a second copy
// of coordinates for mode 7's general path.
struct Face {
    FaceInputs in;
    MapCoord texture[3];
};

struct Routine {
    std::string mode;
    std::function<bool(const RasterMaps&, const Face&, FaceSetup&)> setUp;
    FaceRows rows;
};

// Every row of the mode table, and mode 7 with two coordinate copies.
std::vector<Routine> routines() {
    std::vector<Routine> out;
    for (RenderMode m = 0; m < MODE_COUNT; ++m) {
        const ModeRow& row = modeRow(m);
        out.push_back({std::to_string(m) + " " + row.description.name,
                       [&row](const RasterMaps& maps, const Face& f, FaceSetup& s) {
                           return row.setUp(f.in, maps, s);
                       },
                       row.drawRows});
    }
    out.push_back({"7 with two coordinate copies",
                   [](const RasterMaps& maps, const Face& f, FaceSetup& s) {
                       return setUpBumpTexturedTriangle(f.in.points, f.in.sphereCoords,
                                                        f.in.normalCoords, f.in.screenZ, f.texture,
                                                        maps, s);
                   },
                   drawBumpTexturedTriangleRows});
    return out;
}

RasterMaps rasterMaps(const Maps& m) {
    return {m.lightSpot.data(), m.stripes.data(), m.bump.data()};
}

// A face drawn whole into the canvas.
void drawWhole(const Routine& r, const RasterMaps& maps, const Face& f, GuardedCanvas& c) {
    drawWholeFace([&](FaceSetup& s) { return r.setUp(maps, f, s); }, r.rows, c.target());
}

// Faces spread over a width x height picture and well past it, a few at the
// ends of the 16-bit range; lines of every slope between points in it.
std::vector<Face> randomFaces(uint32_t seed, int count, int width = SCREEN_WIDTH,
                              int height = SCREEN_HEIGHT) {
    std::mt19937 rng(seed);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Face> faces(count);
    for (int n = 0; n < count; ++n) {
        FaceInputs& f = faces[n].in;
        f.pictureWidth = width;
        f.pictureHeight = height;
        const bool wide = n % 7 == 0, wrapped = n % 11 == 0;
        const int cx = in(-100, width + 100), cy = in(-100, height + 100),
                  r = wide ? 2000 : in(2, 120);
        for (int i = 0; i < 3; ++i) {
            const int x = wrapped ? in(-32768, 32767) : cx + in(-r, r);
            const int y = wrapped ? in(-32768, 32767) : cy + in(-r, r);
            f.points[i] = point(x, y);
            f.screenZ[i] = static_cast<int16_t>(in(600, 1400));
            f.sphereCoords[i] = {static_cast<uint16_t>(in(0, 65535)),
                                 static_cast<uint16_t>(in(0, 65535))};
            faces[n].texture[i] = {static_cast<uint16_t>(in(0, 65535)),
                                   static_cast<uint16_t>(in(0, 65535))};
            // within the maps every other face, so that modes 2 and 4 draw
            const int coordMax = n % 2 == 0 ? 510 : 65535;
            f.normalCoords[i] = {static_cast<uint16_t>(in(0, coordMax)),
                                 static_cast<uint16_t>(in(0, coordMax))};
            if (n % 2 == 0) {
                f.sphereCoords[i] = {static_cast<uint16_t>(in(0, 511)),
                                     static_cast<uint16_t>(in(0, 511))};
            }
            f.gouraud[i] = {static_cast<uint16_t>(in(0, 255)), static_cast<uint16_t>(in(0, 255)),
                            static_cast<uint16_t>(in(0, 255)), f.screenZ[i]};
        }
        // Lines: along an axis, on a diagonal, steep, shallow, either way.
        const int x0 = in(0, width - 1), y0 = in(0, height - 1);
        const int kind = n % 5;
        const int dx = kind == 0 ? 0 : in(-300, 300), dy = kind == 1   ? 0
                                                           : kind == 2 ? dx
                                                                       : in(-300, 300);
        const int x1 = std::clamp(x0 + dx, 0, width - 1), y1 = std::clamp(y0 + dy, 0, height - 1);
        f.lineFirst = {
            static_cast<int16_t>(x0), static_cast<int16_t>(y0), f.screenZ[0], 255, 0, 128};
        f.lineSecond = {
            static_cast<int16_t>(x1), static_cast<int16_t>(y1), f.screenZ[1], 0, 255, 7};
        f.faceColor = static_cast<uint32_t>(in(0, 0xFFFFFF));
    }
    return faces;
}

// At the design's size, an odd one and a large one.
TEST(RasterBands, EveryModeDrawsBandByBandWhatItDrawsWhole) {
    const Maps testMaps = roughMaps();
    const RasterMaps maps = rasterMaps(testMaps);
    const struct {
        int width, height;
    } sizes[] = {{SCREEN_WIDTH, SCREEN_HEIGHT}, {333, 201}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int width = size.width, height = size.height;
        const std::vector<Face> faces = randomFaces(20261225, 120, width, height);
        for (const Routine& routine : routines()) {
            SCOPED_TRACE(routine.mode + " at " + std::to_string(width) + " x " +
                         std::to_string(height));
            GuardedCanvas whole(width, height);
            for (const Face& f : faces) drawWhole(routine, maps, f, whole);
            ASSERT_TRUE(whole.guardsIntact());

            std::vector<FaceSetup> setups(faces.size());
            std::vector<bool> drawn(faces.size());
            for (size_t i = 0; i < faces.size(); ++i)
                drawn[i] = routine.setUp(maps, faces[i], setups[i]);
            for (const int bandRows : {1, 3, 16, 29, 64, height}) {
                SCOPED_TRACE(bandRows);
                GuardedCanvas banded(width, height);
                // band by band, each band's faces in order, as the threaded frame draws them
                for (int first = 0; first < height; first += bandRows) {
                    const RenderTarget band =
                        targetRows(banded.target(), first, std::min(first + bandRows, height));
                    for (size_t i = 0; i < faces.size(); ++i) {
                        const FaceSetup& s = setups[i];
                        if (drawn[i] && s.firstRow < band.endRow && s.endRow > band.firstRow) {
                            routine.rows(s, band);
                        }
                    }
                }
                ASSERT_TRUE(banded.guardsIntact());
                EXPECT_TRUE(banded.colorBlock == whole.colorBlock);
                EXPECT_TRUE(banded.depthBlock == whole.depthBlock);
            }
        }
    }
}

// A face's recorded rows hold every row it writes: a band outside them
// would get nothing from it.
TEST(RasterBands, AFaceWritesOnlyInsideItsRecordedRows) {
    const Maps testMaps = roughMaps();
    const RasterMaps maps = rasterMaps(testMaps);
    const std::vector<Face> faces = randomFaces(7, 60);
    for (const Routine& routine : routines()) {
        SCOPED_TRACE(routine.mode);
        for (const Face& f : faces) {
            GuardedCanvas canvas;
            drawWhole(routine, maps, f, canvas);
            FaceSetup s;
            const bool any = routine.setUp(maps, f, s);
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                bool rowDrawn = false;
                for (int x = 0; x < SCREEN_WIDTH && !rowDrawn; ++x) rowDrawn = canvas.drawn(x, y);
                if (rowDrawn) {
                    ASSERT_TRUE(any && y >= s.firstRow && y < s.endRow) << "row " << y;
                }
            }
        }
    }
}

}  // namespace
