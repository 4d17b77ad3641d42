// The single-precision steps of the map rasterizers (modes 3, 6 and 7): edge
// steps scaled by the reciprocal estimate and span steps rounded to nearest.
#pragma once

#include <cstdint>

#include "isa/simd.h"
#include "raster/fixed_point.h"
#include "state/state.h"

// The map rasterizers' edge steps are scaled by 255, not 256 (see mapEdgeScale).
constexpr int32_t EDGE_STEP_SCALE = 255;

// 255 / dy with the fast reciprocal estimate, once per edge; its low bits
// differ between processor makers. The scale is EDGE_STEP_SCALE (255), not
// ONE_24_8 (256), on purpose: these map-coordinate steps are defined that
// way, and the images depend on it; it is no off-by-one.
inline float mapEdgeScale(int16_t dy) {
    const float r = reciprocalEstimate(static_cast<float>(dy));
    return static_cast<float>(EDGE_STEP_SCALE) * r;
}

// Map-coordinate edge step (cj - ci) * scale in single precision, rounded to
// nearest even; |diff| <= 32768 and scale ~255 keep it far inside int32.
inline int32_t mapEdgeStep(int32_t ci, int32_t cj, float scale) {
    const float step = static_cast<float>(diff16(ci, cj)) * scale;
    return _mm_cvtss_si32(_mm_set_ss(step));
}
// The same for four lanes of coordinates.
inline __m128i mapEdgeSteps(__m128i ci, __m128i cj, float scale) {
    return _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(diff16Lanes(ci, cj)), _mm_set1_ps(scale)));
}

// (aR - aL) / dx in single precision, rounded to nearest even. A quotient
// beyond int32 (only from wrapped ends) converts to INT32_MIN.
inline int32_t spanStepRounded(int32_t aL, int32_t aR, int32_t dx) {
    const float quotient = static_cast<float>(wrapSub(aR, aL)) / static_cast<float>(dx);
    return _mm_cvtss_si32(_mm_set_ss(quotient));
}
// The same for four lanes: one division of four single-precision lanes.
inline __m128i spanStepsRounded(__m128i aL, __m128i aR, int32_t dx) {
    const __m128 difference = _mm_cvtepi32_ps(_mm_sub_epi32(aR, aL));
    return _mm_cvtps_epi32(_mm_div_ps(difference, _mm_set1_ps(static_cast<float>(dx))));
}
