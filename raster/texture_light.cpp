// Mode 6: the stripe texture multiplied byte by byte with the light-spot map.
// The shared walk of map_raster.h, then spans in groups of four with one
// gather per map.
#include "raster/map_raster.h"

void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes) {
    walkMapLightTriangle(
        pts, sphere, normal, z,
        [&](int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA, const MapLightEnd& endB) {
            drawTextureLightSpan(y, xA, xB, endA, endB, lightSpot, stripes, color, depth);
        });
}

void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const uint32_t* lightSpot,
                          const uint32_t* stripes, uint32_t* color, int32_t* depth) {
    SpanRange r;
    if (!setupSpan(y, xA, xB, r)) return;
    const MapLightEnd& left = r.swapped ? endB : endA;
    const MapLightEnd& right = r.swapped ? endA : endB;
    const MapLightEnd step = mapLightSpanSteps(left, right, r.dx);
    const MapLightEnd first = clipMapLight(left, step, r.clipped);

    const int32_t length = r.xR - r.xL;
    int32_t p = y * SCREEN_WIDTH + r.xL;

    // lane k = first + k * step; all lane adds wrap
    __m128i sphereU = laneRamp(first.sphereU, step.sphereU);
    __m128i sphereV = laneRamp(first.sphereV, step.sphereV);
    __m128i normalU = laneRamp(first.normalU, step.normalU);
    __m128i normalV = laneRamp(first.normalV, step.normalV);
    __m128i depth24_8 = laneRamp(first.depth, step.depth);
    const __m128i sphereUStep = groupStep(step.sphereU), sphereVStep = groupStep(step.sphereV);
    const __m128i normalUStep = groupStep(step.normalU), normalVStep = groupStep(step.normalV);
    const __m128i depthStep = groupStep(step.depth);

    for (int32_t g = 0; g < length / 4; ++g, p += 4) {
        // lanes strictly nearer than what is stored
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + p));
        const __m128i pass = _mm_cmpgt_epi32(stored, depth24_8);
        if (anyLane(pass)) {
            // both texels of every lane, multiplied byte by byte
            const __m128i t = gather4(stripes, mapIndex4(sphereU, sphereV));
            const __m128i s = gather4(lightSpot, mapIndex4(normalU, normalV));
            maskedWrite(color + p, byteProduct4(t, s), pass);
            maskedWrite(depth + p, depth24_8, pass);
        }
        sphereU = _mm_add_epi32(sphereU, sphereUStep);
        sphereV = _mm_add_epi32(sphereV, sphereVStep);
        normalU = _mm_add_epi32(normalU, normalUStep);
        normalV = _mm_add_epi32(normalV, normalVStep);
        depth24_8 = _mm_add_epi32(depth24_8, depthStep);
    }

    // The last 0-3 pixels continue from lane 0.
    int32_t su = _mm_cvtsi128_si32(sphereU), sv = _mm_cvtsi128_si32(sphereV);
    int32_t nu = _mm_cvtsi128_si32(normalU), nv = _mm_cvtsi128_si32(normalV);
    int32_t z24_8 = _mm_cvtsi128_si32(depth24_8);
    for (int32_t k = 0; k < length % 4; ++k, ++p) {
        if (z24_8 < depth[p]) {
            depth[p] = z24_8;
            color[p] = byteProduct(stripes[mapIndex(su, sv)], lightSpot[mapIndex(nu, nv)]);
        }
        su = wrapAdd(su, step.sphereU);
        sv = wrapAdd(sv, step.sphereV);
        nu = wrapAdd(nu, step.normalU);
        nv = wrapAdd(nv, step.normalV);
        z24_8 = wrapAdd(z24_8, step.depth);
    }
}
