#include "raster/raster.h"
// Placeholder until this rasterizer lands.
void drawShadedLine(const LineVertex&, const LineVertex&, uint32_t*, int32_t*) {}
