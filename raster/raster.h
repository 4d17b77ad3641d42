// Rasterizers: one routine per render mode, each depth-tested against the
// depth buffer and writing only inside the 800 x 450 buffers.
#pragma once

#include <cstdint>

#include "state/state.h"

void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth);
void drawGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], uint32_t* color,
                         int32_t* depth);
void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth);
void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3],
                                 uint32_t* color, int32_t* depth);
void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot,
                              const uint32_t* stripes);
void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                      const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                      uint32_t* color, const uint32_t* lightSpot, const uint8_t* bump);
void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3],
                              uint32_t* color, const uint32_t* lightSpot, const uint8_t* bump);
void drawShadedLine(const LineVertex& first, const LineVertex& second, uint32_t* color,
                    int32_t* depth);
