// Rasterizers: one routine per render mode, each depth-tested against the
// depth buffer and writing only inside the 800 x 450 buffers.
//
// Each routine is also split in two for a frame drawn in row bands: the
// face's set-up (sorted vertices, edge steps, the mode's per-face values),
// done once into a FaceSetup, and its rows, drawn from that set-up into any
// band of rows. A band reaches its first row by the same exact jump the
// walk takes to the screen's top edge, so a face drawn band by band writes
// exactly the pixels, values and order it writes whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state.h"

// Where a rasterizer draws: the screen buffers' origins, and the rows
// firstRow..endRow - 1 of them (the whole screen, or one band of it).
struct RenderTarget {
    uint32_t* color;
    int32_t* depth;
    int32_t firstRow, endRow;
};
inline RenderTarget wholeScreen(uint32_t* color, int32_t* depth) {
    return {color, depth, 0, SCREEN_HEIGHT};
}

// One face after its set-up: the screen rows it may write (firstRow..endRow - 1,
// within the screen; none when firstRow >= endRow) and the mode's own record.
constexpr size_t FACE_SETUP_BYTES = 368;
struct FaceSetup {
    int16_t firstRow, endRow;
    alignas(16) unsigned char record[FACE_SETUP_BYTES];
};

// The design's routines, whole screen.
void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth);
void drawGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], uint32_t* color,
                         int32_t* depth);
void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth);
void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3], uint32_t* color,
                                 int32_t* depth);
void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes);
void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                      const int16_t z[3], int32_t* depth, uint32_t* color,
                      const uint32_t* lightSpot, const uint8_t* bump);
void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3], uint32_t* color,
                              const uint32_t* lightSpot, const uint8_t* bump);
void drawShadedLine(const LineVertex& first, const LineVertex& second, uint32_t* color,
                    int32_t* depth);

// The same routines in two steps: setUp... records the face (false when it
// draws nothing at all), draw...Rows draws its rows inside the target's band.
bool setUpFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                       FaceSetup& face);
void drawFlatTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], FaceSetup& face);
void drawGouraudTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                           const int16_t z[3], FaceSetup& face);
void drawTexturedTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                  const GouraudVertex gv[3], const MapCoord uv[3], FaceSetup& face);
void drawTexturedGouraudTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                               const MapCoord normal[3], const int16_t z[3],
                               const uint32_t* lightSpot, const uint32_t* stripes, FaceSetup& face);
void drawTextureLightTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                       const int16_t z[3], const uint32_t* lightSpot, const uint8_t* bump,
                       FaceSetup& face);
void drawBumpTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                               const MapCoord normal[3], const int16_t z[3],
                               const uint32_t* stripes, const MapCoord texCoords[3],
                               const uint32_t* lightSpot, const uint8_t* bump, FaceSetup& face);
void drawBumpTexturedTriangleRows(const FaceSetup& face, const RenderTarget& target);
bool setUpShadedLine(const LineVertex& first, const LineVertex& second, FaceSetup& face);
void drawShadedLineRows(const FaceSetup& face, const RenderTarget& target);
