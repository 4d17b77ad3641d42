#include "raster/raster.h"
// Placeholder until this rasterizer lands.
void drawTexturedGouraudTriangle(const uint32_t*, const ScreenPoint*, const GouraudVertex*, const MapCoord*, uint32_t*, int32_t*) {}
