// Flat triangles (mode 0): one colour per face, depth interpolated in 16.16.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "isa/simd.h"
#include "raster/edge_walk.h"
#include "raster/fixed_point.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

SPINLAB_ALWAYS_INLINE inline void flatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16,
                             int32_t depthB16_16, uint32_t pixel, uint32_t* color, int32_t* depth);

}  // namespace

void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth) {
    const __m128i raw[3][1] = {
        {_mm_cvtsi32_si128(z[0])}, {_mm_cvtsi32_si128(z[1])}, {_mm_cvtsi32_si128(z[2])}};
    TriVertex<1> v[3];
    if (!sortedVertices(pts, raw, v)) return;

    // x in 24.8, depth (lane 0) in 16.16; a 16-bit value times 65536 still
    // fits in 32 bits.
    Side<1> start[3], step[3];
    for (int i = 0; i < 3; ++i) {
        start[i] = {v[i].x * ONE_24_8, {_mm_slli_epi32(v[i].a[0], FRAC_BITS_16_16)}};
    }
    for (int e = 0; e < 3; ++e) {
        const TriVertex<1>& from = v[EDGE_FROM[e]];
        const TriVertex<1>& to = v[EDGE_TO[e]];
        const Reciprocal dy = edgeReciprocal(diff16(from.y, to.y));
        const int32_t depthStep =
            edgeStepBy(_mm_cvtsi128_si32(from.a[0]), _mm_cvtsi128_si32(to.a[0]), ONE_16_16, dy);
        step[e] = {edgeStepBy(from.x, to.x, ONE_24_8, dy), {_mm_cvtsi32_si128(depthStep)}};
    }

    const uint32_t pixel = faceColor | ALPHA_OPAQUE;
    walkSides(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB) {
                        flatSpan(y, spanX(sideA.x24_8), spanX(sideB.x24_8),
                                 _mm_cvtsi128_si32(sideA.a[0]), _mm_cvtsi128_si32(sideB.a[0]),
                                 pixel, color, depth);
                    });
}

void drawFlatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16, int32_t depthB16_16,
                  uint32_t faceColor, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    flatSpan(y, xA, xB, depthA16_16, depthB16_16, faceColor | ALPHA_OPAQUE, color, depth);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void flatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16,
                             int32_t depthB16_16, uint32_t pixel, uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(xA, xB, span)) return;
    const int32_t depthL16_16 = span.swapped ? depthB16_16 : depthA16_16;
    const int32_t depthR16_16 = span.swapped ? depthA16_16 : depthB16_16;
    const int32_t step16_16 = spanStepFixed(depthL16_16, depthR16_16, lengthReciprocal(span.dx));
    const int32_t depth16_16 = clipFixed(depthL16_16, step16_16, span.clipped);

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    __m128i depthLanes = laneRamp(depth16_16, step16_16);
    const __m128i colorLanes = _mm_set1_epi32(static_cast<int32_t>(pixel));
    forEachGroup(
        span.xL, span.xR - span.xL,
        [&](int32_t offset, __m128i inSpan) {
            // Lanes strictly nearer than what is stored.
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, depthLanes), inSpan);
            writeNearer(colorAt + offset, depthAt + offset, colorLanes, depthLanes, stored, nearer);
        },
        [&] { depthLanes = _mm_add_epi32(depthLanes, _mm_set1_epi32(wrapMul(step16_16, 4))); },
        [&](int32_t pixels) {
            depthLanes = _mm_add_epi32(depthLanes, _mm_set1_epi32(wrapMul(step16_16, pixels)));
        });
}

}  // namespace
