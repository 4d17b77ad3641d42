#include "raster/raster.h"
// Placeholder until this rasterizer lands.
void drawGouraudTriangle(const ScreenPoint*, const GouraudVertex*, uint32_t*, int32_t*) {}
