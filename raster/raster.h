// Rasterizers: the eight triangle rasterizers and the line rasterizer, each
// depth-tested against the depth buffer and writing only inside the rows of
// its target.
//
// A rasterizer is two calls. Its set-up turns one face's values into a
// FaceSetup record (sorted vertices, edge steps, the maps it reads), false
// when the face draws nothing at all; its rows draw a set-up face into any
// run of rows of a target. A run reaches its first row by the same exact jump
// the walk takes to the screen's top edge, so a face drawn run by run writes
// exactly the pixels, values and order it writes whole. Drawing a face whole
// is that pair into the whole target (drawWholeFace); the design's
// whole-screen routines (raster/whole_screen.h) are each that one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/face_records.h"
#include "state/state.h"

// Where a rasterizer draws: the picture's buffers, its size and pitch (the
// pixels from one row's start to the next), and the rows firstRow..endRow - 1
// of it (the whole picture, or one run of it).
struct RenderTarget {
    uint32_t* color;
    int32_t* depth;
    int32_t width, height, pitch;
    int32_t firstRow, endRow;
};
// Every row of a width x height picture whose rows lie one after another.
inline RenderTarget wholePicture(uint32_t* color, int32_t* depth, int32_t width, int32_t height) {
    return {color, depth, width, height, width, 0, height};
}
// Rows first..end-1 of a target.
inline RenderTarget targetRows(RenderTarget target, int32_t first, int32_t end) {
    target.firstRow = first;
    target.endRow = end;
    return target;
}

// One face after its set-up: the mode's own record (raster/face_records.h),
// and the rows it may write (firstRow..endRow - 1, none above row 0; none
// when firstRow >= endRow), whatever the picture's height.
struct FaceSetup {
    alignas(FACE_RECORD_ALIGN) unsigned char record[FACE_RECORD_BYTES];
    int16_t firstRow, endRow;
};

// A rasterizer's rows: a set-up face into the target's rows. The target comes
// by value, so that the pixel writes cannot be taken to change it.
using FaceRows = void (*)(const FaceSetup& face, RenderTarget target);

// A face drawn whole: setUp(face) records it, rows draws it into the target.
template <class SetUp>
inline void drawWholeFace(SetUp&& setUp, FaceRows rows, const RenderTarget& target) {
    FaceSetup face;
    if (setUp(face)) rows(face, target);
}

// Each rasterizer's set-up and rows. The coordinates are 16-bit map
// coordinates per corner: sphereCoords as stored, normalCoords made from the
// turned normals.
bool setUpFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                       FaceSetup& face);
void drawFlatTriangleRows(const FaceSetup& face, RenderTarget target);
bool setUpGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], FaceSetup& face);
void drawGouraudTriangleRows(const FaceSetup& face, RenderTarget target);
bool setUpTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                           const int16_t z[3], FaceSetup& face);
void drawTexturedTriangleRows(const FaceSetup& face, RenderTarget target);
bool setUpTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                  const GouraudVertex gv[3], const MapCoord uv[3], FaceSetup& face);
void drawTexturedGouraudTriangleRows(const FaceSetup& face, RenderTarget target);
// Reads maps.lightSpot and maps.stripes.
bool setUpTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                               const MapCoord normalCoords[3], const int16_t z[3],
                               const RasterMaps& maps, FaceSetup& face);
void drawTextureLightTriangleRows(const FaceSetup& face, RenderTarget target);
// Reads maps.lightSpot and maps.bump.
bool setUpBumpTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                       const MapCoord normalCoords[3], const int16_t z[3], const RasterMaps& maps,
                       FaceSetup& face);
void drawBumpTriangleRows(const FaceSetup& face, RenderTarget target);
// Reads all three maps; bumpCoords address the bump map, texCoords the stripes.
bool setUpBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                               const MapCoord normalCoords[3], const int16_t z[3],
                               const MapCoord texCoords[3], const RasterMaps& maps,
                               FaceSetup& face);
void drawBumpTexturedTriangleRows(const FaceSetup& face, RenderTarget target);
// A line with an end outside the picture is not drawn at all.
bool setUpShadedLine(const LineVertex& first, const LineVertex& second, int32_t pictureWidth,
                     int32_t pictureHeight, FaceSetup& face);
void drawShadedLineRows(const FaceSetup& face, RenderTarget target);
