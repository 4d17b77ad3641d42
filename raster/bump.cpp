// Mode 3: the light-spot map read at normal coordinates pushed by the slope of
// the bump map. The walk of mode 6 with the bump map in place of the stripes,
// and the bump span of map_raster.h. Each pixel's values are start + i * step
// and its depth test is its own, so the span draws its pixels four at a time
// with the same results as one by one.
#include "raster/map_raster.h"

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                      const int16_t z[3], int32_t* depth, uint32_t* color,
                      const uint32_t* lightSpot, const uint8_t* bump) {
    walkMapLightTriangle(
        pts, sphere, normal, z, [&](int16_t y, const MapSide& sideA, const MapSide& sideB) {
            bumpSpan<false>(y, sideA, sideB, lightSpot, bump, nullptr, color, depth);
        });
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const uint32_t* lightSpot, const uint8_t* bump,
                  uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    bumpSpan<false>(y, mapSideOf(xA, endA), mapSideOf(xB, endB), lightSpot, bump, nullptr, color,
                    depth);
}
