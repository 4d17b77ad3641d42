// Mode 3: the light-spot map read at normal coordinates pushed by the slope of
// the bump map. The walk of mode 6 with the bump map in place of the stripes.
// Each pixel's values are start + i * step and its depth test is its own, so
// the span draws its pixels four at a time with the same results as one by
// one.
#include "raster/map_raster.h"

namespace {

SPINLAB_INLINE void bumpSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
                             const __m128i b[2], const uint32_t* lightSpot, const uint8_t* bump,
                             uint32_t* color, int32_t* depth);

}  // namespace

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                      const int16_t z[3], int32_t* depth, uint32_t* color,
                      const uint32_t* lightSpot, const uint8_t* bump) {
    walkMapLightTriangle(
        pts, sphere, normal, z,
        [&](int16_t y, int16_t xA, int16_t xB, const __m128i a[2], const __m128i b[2]) {
            bumpSpan(y, xA, xB, a, b, lightSpot, bump, color, depth);
        });
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const uint32_t* lightSpot, const uint8_t* bump,
                  uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    __m128i a[2], b[2];
    mapLightLanes(endA, a);
    mapLightLanes(endB, b);
    bumpSpan(y, xA, xB, a, b, lightSpot, bump, color, depth);
}

namespace {

SPINLAB_INLINE void bumpSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
                             const __m128i b[2], const uint32_t* lightSpot, const uint8_t* bump,
                             uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(xA, xB, span)) return;
    const MapLightSteps s = mapLightSteps(span, a, b);

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    // lane k = start + k * step; all lane adds wrap
    __m128i lanes[4], groupSteps[4];
    attributeLanes(s.start, s.step, lanes);
    attributeSteps(s.step, 4, groupSteps);
    __m128i depthLanes = laneRamp(s.depth24_8, s.depthStep);
    const __m128i depthGroupStep = _mm_set1_epi32(wrapMul(s.depthStep, 4));
    forEachGroup(
        span.xL, span.xR - span.xL,
        [&](int32_t offset, __m128i inSpan) {
            // lanes strictly nearer than what is stored; a group with none reads no map
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(stored, depthLanes), inSpan);
            const int passing = laneBits(pass);
            if (passing != 0) {
                // black where the push leaves the map
                const BumpedLight4 light =
                    bumpedLight4(bump, lightSpot, lanes[ML_SPHERE_U], lanes[ML_SPHERE_V],
                                 lanes[ML_NORMAL_U], lanes[ML_NORMAL_V], passing);
                writePixels(colorAt + offset, _mm_and_si128(light.texels, light.inMap), pass,
                            passing);
                writePixels(depthAt + offset, depthLanes, pass, passing);
            }
        },
        [&] {
            for (int k = 0; k < 4; ++k) lanes[k] = _mm_add_epi32(lanes[k], groupSteps[k]);
            depthLanes = _mm_add_epi32(depthLanes, depthGroupStep);
        },
        [&](int32_t pixels) {
            __m128i steps[4];
            attributeSteps(s.step, pixels, steps);
            for (int k = 0; k < 4; ++k) lanes[k] = _mm_add_epi32(lanes[k], steps[k]);
            depthLanes = _mm_add_epi32(depthLanes, _mm_set1_epi32(wrapMul(s.depthStep, pixels)));
        },
        [&](int32_t i) {
            const __m128i at = _mm_add_epi32(s.start, mulLanes(s.step, i));
            const int32_t z24_8 = wrapAdd(s.depth24_8, wrapMul(s.depthStep, i));
            if (z24_8 < depthAt[i]) {
                uint32_t index;
                colorAt[i] = bumpedLightIndex(bump, lane<ML_SPHERE_U>(at), lane<ML_SPHERE_V>(at),
                                              lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at), index)
                                 ? lightSpot[index]
                                 : 0;
                depthAt[i] = z24_8;
            }
        });
}

}  // namespace
