#include "raster/raster.h"
// Placeholder until this rasterizer lands.
void drawFlatTriangle(const ScreenPoint*, const int16_t*, uint32_t, uint32_t*, int32_t*) {}
