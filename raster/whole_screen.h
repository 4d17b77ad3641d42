// The design's routines, each drawing one face whole into an 800 x 450
// screen: the set-up and rows of raster/raster.h into the whole screen. The
// frame draws through the mode table at any size; the tests call these
// where a case is written in the design's terms.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "state/state.h"

// The design's screen, 800 x 450.
inline RenderTarget wholeScreen(uint32_t* color, int32_t* depth) {
    return wholePicture(color, depth, SCREEN_WIDTH, SCREEN_HEIGHT);
}

// Those of the map modes take the depth buffer before the colour buffer, and
// their maps in the design's order.
void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth);
void drawGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], uint32_t* color,
                         int32_t* depth);
void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth);
void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3], uint32_t* color,
                                 int32_t* depth);
void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                              const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes);
void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                      const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                      uint32_t* color, const uint32_t* lightSpot, const uint8_t* bump);
void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3], uint32_t* color,
                              const uint32_t* lightSpot, const uint8_t* bump);
void drawShadedLine(const LineVertex& first, const LineVertex& second, uint32_t* color,
                    int32_t* depth);
