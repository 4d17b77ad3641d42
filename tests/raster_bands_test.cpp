// Every routine drawn in two steps, its set-up once and then its rows band
// by band, writes exactly what it writes whole: the same pixels, values and
// order, for triangles wholly on screen, cut by every edge, wrapped at the
// ends of the 16-bit range, and for lines of every slope.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "raster/raster.h"
#include "tests/raster_fixtures.h"

namespace {

// One face's values, random within their ranges.
struct Face {
    ScreenPoint pts[3];
    int16_t z[3];
    MapCoord sphere[3], texture[3], normal[3];
    GouraudVertex gouraud[3];
    LineVertex first, second;
    uint32_t color;
};

struct Routine {
    const char* mode;
    std::function<void(const Maps&, const Face&, uint32_t*, int32_t*)> whole;
    std::function<bool(const Maps&, const Face&, FaceSetup&)> setUp;
    void (*rows)(const FaceSetup&, const RenderTarget&);
};

const Routine ROUTINES[] = {
    {"0 flat",
     [](const Maps&, const Face& f, uint32_t* c, int32_t* d) {
         drawFlatTriangle(f.pts, f.z, f.color, c, d);
     },
     [](const Maps&, const Face& f, FaceSetup& s) {
         return setUpFlatTriangle(f.pts, f.z, f.color, s);
     },
     drawFlatTriangleRows},
    {"1 Gouraud",
     [](const Maps&, const Face& f, uint32_t* c, int32_t* d) {
         drawGouraudTriangle(f.pts, f.gouraud, c, d);
     },
     [](const Maps&, const Face& f, FaceSetup& s) {
         return setUpGouraudTriangle(f.pts, f.gouraud, s);
     },
     drawGouraudTriangleRows},
    {"2/4 textured",
     [](const Maps& m, const Face& f, uint32_t* c, int32_t* d) {
         drawTexturedTriangle(m.stripes.data(), f.pts, f.normal, f.z, c, d);
     },
     [](const Maps& m, const Face& f, FaceSetup& s) {
         return setUpTexturedTriangle(m.stripes.data(), f.pts, f.normal, f.z, s);
     },
     drawTexturedTriangleRows},
    {"3 bump",
     [](const Maps& m, const Face& f, uint32_t* c, int32_t* d) {
         drawBumpTriangle(f.pts, f.sphere, f.normal, f.z, d, c, m.lightSpot.data(), m.bump.data());
     },
     [](const Maps& m, const Face& f, FaceSetup& s) {
         return setUpBumpTriangle(f.pts, f.sphere, f.normal, f.z, m.lightSpot.data(), m.bump.data(),
                                  s);
     },
     drawBumpTriangleRows},
    {"5 stripes x Gouraud",
     [](const Maps& m, const Face& f, uint32_t* c, int32_t* d) {
         drawTexturedGouraudTriangle(m.stripes.data(), f.pts, f.gouraud, f.sphere, c, d);
     },
     [](const Maps& m, const Face& f, FaceSetup& s) {
         return setUpTexturedGouraudTriangle(m.stripes.data(), f.pts, f.gouraud, f.sphere, s);
     },
     drawTexturedGouraudTriangleRows},
    {"6 stripes x light map",
     [](const Maps& m, const Face& f, uint32_t* c, int32_t* d) {
         drawTextureLightTriangle(f.pts, f.sphere, f.normal, f.z, d, c, m.lightSpot.data(),
                                  m.stripes.data());
     },
     [](const Maps& m, const Face& f, FaceSetup& s) {
         return setUpTextureLightTriangle(f.pts, f.sphere, f.normal, f.z, m.lightSpot.data(),
                                          m.stripes.data(), s);
     },
     drawTextureLightTriangleRows},
    {"7 stripes x bump, one pair copy",
     [](const Maps& m, const Face& f, uint32_t* c, int32_t* d) {
         drawBumpTexturedTriangle(f.pts, f.sphere, f.normal, f.z, d, m.stripes.data(), f.sphere, c,
                                  m.lightSpot.data(), m.bump.data());
     },
     [](const Maps& m, const Face& f, FaceSetup& s) {
         return setUpBumpTexturedTriangle(f.pts, f.sphere, f.normal, f.z, m.stripes.data(),
                                          f.sphere, m.lightSpot.data(), m.bump.data(), s);
     },
     drawBumpTexturedTriangleRows},
    {"7 stripes x bump, two copies",
     [](const Maps& m, const Face& f, uint32_t* c, int32_t* d) {
         drawBumpTexturedTriangle(f.pts, f.sphere, f.normal, f.z, d, m.stripes.data(), f.texture, c,
                                  m.lightSpot.data(), m.bump.data());
     },
     [](const Maps& m, const Face& f, FaceSetup& s) {
         return setUpBumpTexturedTriangle(f.pts, f.sphere, f.normal, f.z, m.stripes.data(),
                                          f.texture, m.lightSpot.data(), m.bump.data(), s);
     },
     drawBumpTexturedTriangleRows},
    {"8 lines",
     [](const Maps&, const Face& f, uint32_t* c, int32_t* d) {
         drawShadedLine(f.first, f.second, c, d);
     },
     [](const Maps&, const Face& f, FaceSetup& s) { return setUpShadedLine(f.first, f.second, s); },
     drawShadedLineRows},
};

// Faces spread over the screen and well past it, a few at the ends of the
// 16-bit range; lines of every slope between points on screen.
std::vector<Face> randomFaces(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Face> faces(count);
    for (int n = 0; n < count; ++n) {
        Face& f = faces[n];
        const bool wide = n % 7 == 0, wrapped = n % 11 == 0;
        const int cx = in(-100, 900), cy = in(-100, 550), r = wide ? 2000 : in(2, 120);
        for (int i = 0; i < 3; ++i) {
            const int x = wrapped ? in(-32768, 32767) : cx + in(-r, r);
            const int y = wrapped ? in(-32768, 32767) : cy + in(-r, r);
            f.pts[i] = point(x, y);
            f.z[i] = static_cast<int16_t>(in(600, 1400));
            f.sphere[i] = {static_cast<uint16_t>(in(0, 65535)),
                           static_cast<uint16_t>(in(0, 65535))};
            f.texture[i] = {static_cast<uint16_t>(in(0, 65535)),
                            static_cast<uint16_t>(in(0, 65535))};
            f.normal[i] = {static_cast<uint16_t>(in(0, 510)), static_cast<uint16_t>(in(0, 510))};
            f.gouraud[i] = {static_cast<uint16_t>(in(0, 255)), static_cast<uint16_t>(in(0, 255)),
                            static_cast<uint16_t>(in(0, 255)), f.z[i]};
        }
        // Lines: along an axis, on a diagonal, steep, shallow, either way.
        const int x0 = in(0, 799), y0 = in(0, 449);
        const int kind = n % 5;
        const int dx = kind == 0 ? 0 : in(-300, 300), dy = kind == 1   ? 0
                                                           : kind == 2 ? dx
                                                                       : in(-300, 300);
        const int x1 = std::clamp(x0 + dx, 0, 799), y1 = std::clamp(y0 + dy, 0, 449);
        f.first = {static_cast<int16_t>(x0), static_cast<int16_t>(y0), f.z[0], 255, 0, 128};
        f.second = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), f.z[1], 0, 255, 7};
        f.color = static_cast<uint32_t>(in(0, 0xFFFFFF));
    }
    return faces;
}

TEST(RasterBands, EveryRoutineDrawsBandByBandWhatItDrawsWhole) {
    const Maps maps = roughMaps();
    const std::vector<Face> faces = randomFaces(20261225, 120);
    for (const Routine& routine : ROUTINES) {
        SCOPED_TRACE(routine.mode);
        GuardedCanvas whole;
        for (const Face& f : faces) routine.whole(maps, f, whole.color(), whole.depth());
        ASSERT_TRUE(whole.guardsIntact());

        std::vector<FaceSetup> setups(faces.size());
        std::vector<bool> drawn(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
            drawn[i] = routine.setUp(maps, faces[i], setups[i]);
        for (const int bandRows : {1, 3, 16, 29, 64, SCREEN_HEIGHT}) {
            SCOPED_TRACE(bandRows);
            GuardedCanvas banded;
            // band by band, each band's faces in order, as the threaded frame draws them
            for (int first = 0; first < SCREEN_HEIGHT; first += bandRows) {
                const RenderTarget band = {banded.color(), banded.depth(), first,
                                           std::min(first + bandRows, SCREEN_HEIGHT)};
                for (size_t i = 0; i < faces.size(); ++i) {
                    const FaceSetup& s = setups[i];
                    if (drawn[i] && s.firstRow < band.endRow && s.endRow > band.firstRow) {
                        routine.rows(s, band);
                    }
                }
            }
            ASSERT_TRUE(banded.guardsIntact());
            int differing = 0;
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    differing += banded.colorAt(x, y) != whole.colorAt(x, y) ||
                                 banded.depthAt(x, y) != whole.depthAt(x, y);
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// A face's recorded rows hold every row it writes: a band outside them
// would get nothing from it.
TEST(RasterBands, AFaceWritesOnlyInsideItsRecordedRows) {
    const Maps maps = roughMaps();
    const std::vector<Face> faces = randomFaces(7, 60);
    for (const Routine& routine : ROUTINES) {
        SCOPED_TRACE(routine.mode);
        for (const Face& f : faces) {
            GuardedCanvas canvas;
            routine.whole(maps, f, canvas.color(), canvas.depth());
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
