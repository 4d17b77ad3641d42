// Mode 3: the light-spot map read at normal coordinates pushed by the slope of
// the bump map. The walk of mode 6 with the bump map in place of the stripes;
// the span draws one pixel at a time.
#include "raster/map_raster.h"

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                      const int16_t z[3], int32_t* depth, uint32_t* color,
                      const uint32_t* lightSpot, const uint8_t* bump) {
    walkMapLightTriangle(
        pts, sphere, normal, z,
        [&](int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA, const MapLightEnd& endB) {
            drawBumpSpan(y, xA, xB, endA, endB, lightSpot, bump, color, depth);
        });
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const uint32_t* lightSpot, const uint8_t* bump,
                  uint32_t* color, int32_t* depth) {
    SpanRange r;
    if (!setupSpan(y, xA, xB, r)) return;
    const MapLightEnd& left = r.swapped ? endB : endA;
    const MapLightEnd& right = r.swapped ? endA : endB;
    const MapLightEnd step = mapLightSpanSteps(left, right, r.dx);
    const MapLightEnd first = clipMapLight(left, step, r.clipped);

    // (u, v) pairs in lanes 0 and 1, stepped together (wrap-around adds)
    __m128i bump24_8 = _mm_setr_epi32(first.sphereU, first.sphereV, 0, 0);
    __m128i normal24_8 = _mm_setr_epi32(first.normalU, first.normalV, 0, 0);
    const __m128i bumpStep = _mm_setr_epi32(step.sphereU, step.sphereV, 0, 0);
    const __m128i normalStep = _mm_setr_epi32(step.normalU, step.normalV, 0, 0);
    int32_t depth24_8 = first.depth;

    const int32_t rowStart = y * SCREEN_WIDTH;
    for (int32_t p = rowStart + r.xL; p < rowStart + r.xR; ++p) {
        if (depth24_8 < depth[p]) {
            uint32_t index;
            color[p] = bumpedLightIndex(bump, bump24_8, normal24_8, index) ? lightSpot[index] : 0;
            depth[p] = depth24_8;
        }
        bump24_8 = _mm_add_epi32(bump24_8, bumpStep);
        normal24_8 = _mm_add_epi32(normal24_8, normalStep);
        depth24_8 = wrapAdd(depth24_8, step.depth);
    }
}
