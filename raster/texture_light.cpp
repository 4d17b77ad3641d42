#include "raster/raster.h"
// Placeholder until this rasterizer lands.
void drawTextureLightTriangle(const ScreenPoint*, const MapCoord*, const MapCoord*, const int16_t*, int32_t*, uint32_t*, const uint32_t*, const uint32_t*) {}
