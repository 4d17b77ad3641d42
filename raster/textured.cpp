#include "raster/raster.h"
// Placeholder until this rasterizer lands.
void drawTexturedTriangle(const uint32_t*, const ScreenPoint*, const MapCoord*, const int16_t*, uint32_t*, int32_t*) {}
