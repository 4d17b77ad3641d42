// Map-sampling rasterizers (textured Gouraud, texture x light map, bump-mapped
// lighting, bump-mapped lit texture): the arithmetic they share and their span
// routines, declared here for the tests. Only the triangle routines of
// raster.h call the spans in the renderer.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/simd.h"
#include "raster/triangle.h"
#include "state/state.h"

// Sphere coordinates are unsigned 16-bit; normal coordinates are signed 16-bit
// (the driver's rounded values, -32768 when a normal was broken).
inline int32_t sphereCoordValue(uint16_t c) {
    return c;
}
inline int32_t normalCoordValue(uint16_t c) {
    return static_cast<int16_t>(c);
}

// ---- Span ends and span routines --------------------------------------------

// One end of a textured Gouraud span, every value 24.8.
struct TexturedGouraudEnd {
    int32_t blue, green, red, u, v, depth;
};
void drawTexturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const TexturedGouraudEnd& endA,
                             const TexturedGouraudEnd& endB, const uint32_t* texture,
                             uint32_t* color, int32_t* depth);

// One end of a span of modes 6 and 3, every value 24.8: the stripe (or bump)
// pair, the light-spot pair and the depth.
struct MapLightEnd {
    int32_t sphereU, sphereV, normalU, normalV, depth;
};
void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const uint32_t* lightSpot,
                          const uint32_t* stripes, uint32_t* color, int32_t* depth);
void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const uint32_t* lightSpot, const uint8_t* bump,
                  uint32_t* color, int32_t* depth);

// One end of a bump-mapped lit textured span, every value 24.8.
struct BumpTexturedEnd {
    int32_t bumpU, bumpV, normalU, normalV, texU, texV, depth;
};
void drawBumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const BumpTexturedEnd& endA,
                          const BumpTexturedEnd& endB, const uint32_t* lightSpot,
                          const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                          int32_t* depth);

// ---- Steps ------------------------------------------------------------------

// 255 / dy with the fast reciprocal estimate, once per edge; its low bits
// differ between processor makers.
inline float mapEdgeScale(int16_t dy) {
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(static_cast<float>(dy))));
    return static_cast<float>(EDGE_STEP_SCALE) * r;
}

// Map-coordinate edge step (cj - ci) * scale in single precision, rounded to
// nearest even; |diff| <= 32768 and scale ~255 keep it far inside int32.
inline int32_t mapEdgeStep(int32_t ci, int32_t cj, float scale) {
    const float step = static_cast<float>(diff16(ci, cj)) * scale;
    return _mm_cvtss_si32(_mm_set_ss(step));
}

// (aR - aL) / dx in single precision, rounded to nearest even. A quotient
// beyond int32 (only from wrapped ends) converts to INT32_MIN.
inline int32_t spanStepRounded(int32_t aL, int32_t aR, int32_t dx) {
    const float quotient = static_cast<float>(wrapSub(aR, aL)) / static_cast<float>(dx);
    return _mm_cvtss_si32(_mm_set_ss(quotient));
}

// Span steps of modes 6 and 3: map coordinates rounded, depth truncated.
inline MapLightEnd mapLightSpanSteps(const MapLightEnd& left, const MapLightEnd& right,
                                     int32_t dx) {
    return {spanStepRounded(left.sphereU, right.sphereU, dx),
            spanStepRounded(left.sphereV, right.sphereV, dx),
            spanStepRounded(left.normalU, right.normalU, dx),
            spanStepRounded(left.normalV, right.normalV, dx),
            spanStepFixed(left.depth, right.depth, dx)};
}

// Start values at the first drawn pixel: exactly `clipped` steps in.
inline MapLightEnd clipMapLight(const MapLightEnd& left, const MapLightEnd& step, int32_t clipped) {
    return {clipFixed(left.sphereU, step.sphereU, clipped),
            clipFixed(left.sphereV, step.sphereV, clipped),
            clipFixed(left.normalU, step.normalU, clipped),
            clipFixed(left.normalV, step.normalV, clipped),
            clipFixed(left.depth, step.depth, clipped)};
}

// ---- Byte product (modes 5, 6 and 7) ---------------------------------------

// (a * b) >> 8 keeps the upper byte of a byte-by-byte 16-bit product.
constexpr int PRODUCT_SHIFT = 8;

// Each byte of four pixels: (a byte * b byte) >> 8, the upper byte of the
// 16-bit product. 255 * 255 fits 16 bits unsigned, so nothing saturates.
inline __m128i byteProduct4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    // pixels 0-1 and 2-3 widened to 16-bit lanes, multiplied, upper byte kept
    const __m128i lo = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), PRODUCT_SHIFT);
    const __m128i hi = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), PRODUCT_SHIFT);
    return _mm_packus_epi16(lo, hi);
}

inline uint32_t byteProduct(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(byteProduct4(
        _mm_cvtsi32_si128(static_cast<int32_t>(a)), _mm_cvtsi32_si128(static_cast<int32_t>(b)))));
}

// ---- Bump step (modes 3 and 7) ----------------------------------------------

// Height differences around bump texel i: left minus right, up minus down.
struct BumpSlope {
    int32_t horizontal, vertical;
};

inline BumpSlope bumpSlope(const uint8_t* bump, uint32_t i) {
    // i wraps on purpose: the mask turns a neighbour past an edge of the map
    // into the texel at the end of the row above, or in row 511 or row 0.
#if SPINLAB_SSE41
    const int32_t hL = bump[(i - 1) & MAP_INDEX_MASK];
    const int32_t hR = bump[(i + 1) & MAP_INDEX_MASK];
    const int32_t hU = bump[(i - MAP_SIZE) & MAP_INDEX_MASK];
    const int32_t hD = bump[(i + MAP_SIZE) & MAP_INDEX_MASK];
#else
    // Stands in for the SSE4.1 build's scalar index adds: the four neighbour
    // indices in one vector, taken out in the order left, right, up, down.
    const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(i)),
                                                      _mm_setr_epi32(-1, 1, -MAP_SIZE, MAP_SIZE)),
                                        _mm_set1_epi32(static_cast<int32_t>(MAP_INDEX_MASK)));
    const int32_t hL = bump[_mm_cvtsi128_si32(index)];
    const int32_t hR = bump[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))];
    const int32_t hU = bump[_mm_cvtsi128_si32(_mm_srli_si128(index, 8))];
    const int32_t hD = bump[_mm_cvtsi128_si32(_mm_srli_si128(index, 12))];
#endif
    return {hL - hR, hU - hD};
}

// Lane 0 and lane 1 of a two-lane coordinate pair.
inline int32_t pairFirst(__m128i pair) {
    return _mm_cvtsi128_si32(pair);
}
inline int32_t pairSecond(__m128i pair) {
    return _mm_cvtsi128_si32(_mm_srli_si128(pair, 4));
}

// The light-spot index a pixel reads once the bump slope at its bump pair has
// pushed its normal pair; false when the push leaves the map (black pixel:
// the coordinates neither wrap nor clamp).
inline bool bumpedLightIndex(const uint8_t* bump, __m128i bump24_8, __m128i normal24_8,
                             uint32_t& index) {
    const uint32_t bumpRow = static_cast<uint32_t>(pairSecond(bump24_8) >> FRAC_BITS_24_8);
    const uint32_t bumpColumn = static_cast<uint32_t>(pairFirst(bump24_8) >> FRAC_BITS_24_8);
    const BumpSlope slope = bumpSlope(bump, (bumpRow << MAP_ROW_SHIFT) + bumpColumn);
    // floor of a 24.8 value is within +-2^23, so adding +-255 cannot overflow
    const int32_t column = (pairFirst(normal24_8) >> FRAC_BITS_24_8) + slope.horizontal;
    const int32_t row = (pairSecond(normal24_8) >> FRAC_BITS_24_8) + slope.vertical;
    if (column < 0 || column >= MAP_SIZE || row < 0 || row >= MAP_SIZE) return false;
    index = (static_cast<uint32_t>(row) << MAP_ROW_SHIFT) + static_cast<uint32_t>(column);
    return true;
}

// ---- Triangle set-up ---------------------------------------------------------

// Side values at each vertex in 24.8; 16-bit values times 256 fit int32.
template <int N>
inline void vertexStarts24_8(const TriVertex<N> v[3], EdgeValues<N> start[3]) {
    for (int i = 0; i < 3; ++i) {
        start[i].x = v[i].x * ONE_24_8;
        for (int k = 0; k < N; ++k) start[i].a[k] = v[i].a[k] * ONE_24_8;
    }
}

// ---- Triangle routine of modes 6 and 3 --------------------------------------

// Attribute slots of the shared walk; the order of MapLightEnd.
enum MapLightAttr { ML_SPHERE_U, ML_SPHERE_V, ML_NORMAL_U, ML_NORMAL_V, ML_DEPTH, ML_COUNT };

inline MapLightEnd mapLightEnd(const EdgeValues<ML_COUNT>& side) {
    return {side.a[ML_SPHERE_U], side.a[ML_SPHERE_V], side.a[ML_NORMAL_U], side.a[ML_NORMAL_V],
            side.a[ML_DEPTH]};
}

// Sort, reject, edge steps (x and depth truncating, the four map coordinates
// by the 255-scaled reciprocal estimate) and the edge walk; span(y, xA, xB,
// endA, endB) draws one row with whichever maps the mode samples.
template <class Span>
inline void walkMapLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                 const MapCoord normal[3], const int16_t z[3], Span&& span) {
    TriVertex<ML_COUNT> v[3];
    for (int i = 0; i < 3; ++i) {
        v[i].point = pts[i];
        v[i].x = pointX(pts[i]);
        v[i].y = pointY(pts[i]);
        v[i].a[ML_SPHERE_U] = sphereCoordValue(sphere[i].u);
        v[i].a[ML_SPHERE_V] = sphereCoordValue(sphere[i].v);
        v[i].a[ML_NORMAL_U] = normalCoordValue(normal[i].u);
        v[i].a[ML_NORMAL_V] = normalCoordValue(normal[i].v);
        v[i].a[ML_DEPTH] = z[i];
    }
    sortByY(v);
    if (rejectTriangle(v[0].point, v[1].point, v[2].point)) return;

    EdgeValues<ML_COUNT> start[3], step[3];
    for (int e = 0; e < 3; ++e) {
        const TriVertex<ML_COUNT>& from = v[EDGE_FROM[e]];
        const TriVertex<ML_COUNT>& to = v[EDGE_TO[e]];
        const int16_t dy = diff16(from.y, to.y);
        EdgeValues<ML_COUNT>& s = step[e];
        s = {};
        if (dy == 0) continue;
        s.x = edgeStep24_8(from.x, to.x, dy);
        s.a[ML_DEPTH] = edgeStep24_8(from.a[ML_DEPTH], to.a[ML_DEPTH], dy);
        const float scale = mapEdgeScale(dy);
        for (int k = ML_SPHERE_U; k <= ML_NORMAL_V; ++k) {
            s.a[k] = mapEdgeStep(from.a[k], to.a[k], scale);
        }
    }
    vertexStarts24_8(v, start);
    walkTriangle<ML_COUNT>(
        v[0].y, v[1].y, v[2].y, start, step,
        [&](int16_t y, const EdgeValues<ML_COUNT>& sideA, const EdgeValues<ML_COUNT>& sideB) {
            span(y, spanX(sideA.x), spanX(sideB.x), mapLightEnd(sideA), mapLightEnd(sideB));
        });
}
