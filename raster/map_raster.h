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

// The lanes of a span of modes 6 and 3: the four map coordinates in the
// first vector, the depth in lane 0 of the second.
enum MapLightLane { ML_SPHERE_U, ML_SPHERE_V, ML_NORMAL_U, ML_NORMAL_V };
inline void mapLightLanes(const MapLightEnd& e, __m128i lanes[2]) {
    lanes[0] = _mm_setr_epi32(e.sphereU, e.sphereV, e.normalU, e.normalV);
    lanes[1] = _mm_cvtsi32_si128(e.depth);
}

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

// The light-spot index a pixel reads once the bump slope at its bump pair has
// pushed its normal pair; false when the push leaves the map (black pixel:
// the coordinates neither wrap nor clamp).
inline bool bumpedLightIndex(const uint8_t* bump, int32_t bumpU24_8, int32_t bumpV24_8,
                             int32_t normalU24_8, int32_t normalV24_8, uint32_t& index) {
    const uint32_t bumpRow = static_cast<uint32_t>(bumpV24_8 >> FRAC_BITS_24_8);
    const uint32_t bumpColumn = static_cast<uint32_t>(bumpU24_8 >> FRAC_BITS_24_8);
    const BumpSlope slope = bumpSlope(bump, (bumpRow << MAP_ROW_SHIFT) + bumpColumn);
    // floor of a 24.8 value is within +-2^23, so adding +-255 cannot overflow
    const int32_t column = (normalU24_8 >> FRAC_BITS_24_8) + slope.horizontal;
    const int32_t row = (normalV24_8 >> FRAC_BITS_24_8) + slope.vertical;
    if (column < 0 || column >= MAP_SIZE || row < 0 || row >= MAP_SIZE) return false;
    index = (static_cast<uint32_t>(row) << MAP_ROW_SHIFT) + static_cast<uint32_t>(column);
    return true;
}

// The bumped light-spot texels of four pixels, as bumpedLightIndex finds
// them lane by lane; inMap selects the lanes whose push stays on the map
// (the others hold some texel of the map, which the caller discards). Only
// the lanes whose bit is set in `lanes` are drawn, so the others may hold
// anything.
struct BumpedLight4 {
    __m128i texels, inMap;
};
inline BumpedLight4 bumpedLight4(const uint8_t* bump, const uint32_t* lightSpot, __m128i bumpU24_8,
                                 __m128i bumpV24_8, __m128i normalU24_8, __m128i normalV24_8,
                                 int lanes) {
#if SPINLAB_SSE41
    (void)lanes;
    const __m128i indexMask = _mm_set1_epi32(static_cast<int32_t>(MAP_INDEX_MASK));
    // bump texel index of each lane, wrapping like the scalar form
    const __m128i i =
        _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(bumpV24_8, FRAC_BITS_24_8), MAP_ROW_SHIFT),
                      _mm_srai_epi32(bumpU24_8, FRAC_BITS_24_8));
    // the four neighbours' heights of every lane as sixteen bytes (left,
    // right, up, down, four lanes each), each index masked into the map
    alignas(16) uint32_t at[16];
    const int32_t offsets[4] = {-1, 1, -MAP_SIZE, MAP_SIZE};
    for (int n = 0; n < 4; ++n) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4 * n),
                        _mm_and_si128(_mm_add_epi32(i, _mm_set1_epi32(offsets[n])), indexMask));
    }
    __m128i h = _mm_setzero_si128();
    h = _mm_insert_epi8(h, bump[at[0]], 0);
    h = _mm_insert_epi8(h, bump[at[1]], 1);
    h = _mm_insert_epi8(h, bump[at[2]], 2);
    h = _mm_insert_epi8(h, bump[at[3]], 3);
    h = _mm_insert_epi8(h, bump[at[4]], 4);
    h = _mm_insert_epi8(h, bump[at[5]], 5);
    h = _mm_insert_epi8(h, bump[at[6]], 6);
    h = _mm_insert_epi8(h, bump[at[7]], 7);
    h = _mm_insert_epi8(h, bump[at[8]], 8);
    h = _mm_insert_epi8(h, bump[at[9]], 9);
    h = _mm_insert_epi8(h, bump[at[10]], 10);
    h = _mm_insert_epi8(h, bump[at[11]], 11);
    h = _mm_insert_epi8(h, bump[at[12]], 12);
    h = _mm_insert_epi8(h, bump[at[13]], 13);
    h = _mm_insert_epi8(h, bump[at[14]], 14);
    h = _mm_insert_epi8(h, bump[at[15]], 15);
    // left minus right and up minus down on 16-bit lanes, widened to 32
    const __m128i leftRight = _mm_cvtepu8_epi16(h);
    const __m128i upDown = _mm_unpackhi_epi8(h, _mm_setzero_si128());
    const __m128i horizontal =
        _mm_cvtepi16_epi32(_mm_sub_epi16(leftRight, _mm_srli_si128(leftRight, 8)));
    const __m128i vertical = _mm_cvtepi16_epi32(_mm_sub_epi16(upDown, _mm_srli_si128(upDown, 8)));
    // pushed column and row; both in 0..511 exactly when their OR has no
    // bit above bit 8 (a negative value has the sign bit)
    const __m128i column = _mm_add_epi32(_mm_srai_epi32(normalU24_8, FRAC_BITS_24_8), horizontal);
    const __m128i row = _mm_add_epi32(_mm_srai_epi32(normalV24_8, FRAC_BITS_24_8), vertical);
    const __m128i inMap =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(column, row), _mm_set1_epi32(~(MAP_SIZE - 1))),
                        _mm_setzero_si128());
    const __m128i index =
        _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(row, MAP_ROW_SHIFT), column), indexMask);
    return {gather4(lightSpot, index), inMap};
#else
    // Stands in for the lane inserts: each lane by the scalar bump step, its
    // texel and mask through aligned scratch blocks.
    alignas(16) int32_t bu[4], bv[4], nu[4], nv[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bu), bumpU24_8);
    _mm_store_si128(reinterpret_cast<__m128i*>(bv), bumpV24_8);
    _mm_store_si128(reinterpret_cast<__m128i*>(nu), normalU24_8);
    _mm_store_si128(reinterpret_cast<__m128i*>(nv), normalV24_8);
    alignas(16) uint32_t texel[4] = {}, inMap[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (((lanes >> k) & 1) == 0) continue;
        uint32_t index;
        const bool on = bumpedLightIndex(bump, bu[k], bv[k], nu[k], nv[k], index);
        texel[k] = on ? lightSpot[index] : 0;
        inMap[k] = on ? ~0u : 0;
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(texel)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(inMap))};
#endif
}

// ---- Triangle routine of modes 6 and 3 --------------------------------------

// Sort, reject, edge steps (x and depth truncating, the four map coordinates
// by the 255-scaled reciprocal estimate) and the edge walk; span(y, xA, xB,
// endA, endB) draws one row with whichever maps the mode samples, from the
// lanes of mapLightLanes.
template <class Span>
SPINLAB_INLINE void walkMapLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                         const MapCoord normal[3], const int16_t z[3],
                                         Span&& span) {
    __m128i raw[3][2];
    for (int i = 0; i < 3; ++i) {
        raw[i][0] = _mm_setr_epi32(sphereCoordValue(sphere[i].u), sphereCoordValue(sphere[i].v),
                                   normalCoordValue(normal[i].u), normalCoordValue(normal[i].v));
        raw[i][1] = _mm_cvtsi32_si128(z[i]);
    }
    TriVertex<2> v[3];
    if (!sortedVertices(pts, raw, v)) return;

    Side<2> start[3], step[3];
    for (int i = 0; i < 3; ++i) {
        start[i].x24_8 = v[i].x * ONE_24_8;
        for (int k = 0; k < 2; ++k) start[i].a[k] = _mm_slli_epi32(v[i].a[k], FRAC_BITS_24_8);
    }
    for (int e = 0; e < 3; ++e) {
        const TriVertex<2>& from = v[EDGE_FROM[e]];
        const TriVertex<2>& to = v[EDGE_TO[e]];
        const int16_t dy = diff16(from.y, to.y);
        Side<2>& s = step[e];
        if (dy == 0) {
            s = {0, {_mm_setzero_si128(), _mm_setzero_si128()}};
            continue;
        }
        const Reciprocal height = edgeReciprocal(dy);
        s.x24_8 = edgeStepBy(from.x, to.x, ONE_24_8, height);
        s.a[0] = mapEdgeSteps(from.a[0], to.a[0], mapEdgeScale(dy));
        s.a[1] =
            divideLanes(_mm_slli_epi32(diff16Lanes(from.a[1], to.a[1]), FRAC_BITS_24_8), height);
    }
    walkTriangle<2>(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB) {
                        span(y, spanX(sideA.x24_8), spanX(sideB.x24_8), sideA.a, sideB.a);
                    });
}

// The span set-up of modes 6 and 3: map-coordinate steps rounded, the depth
// step truncated, both start values exactly `clipped` steps in.
struct MapLightSteps {
    __m128i start, step;  // the four map coordinates
    int32_t depth24_8, depthStep;
};
SPINLAB_INLINE MapLightSteps mapLightSteps(const SpanRange& span, const __m128i a[2],
                                           const __m128i b[2]) {
    const SpanEnds<2> ends = spanEnds<2>(span, a, b);
    MapLightSteps s;
    s.step = spanStepsRounded(ends.left[0], ends.right[0], span.dx);
    const int32_t depthL = _mm_cvtsi128_si32(ends.left[1]);
    s.depthStep =
        spanStepFixed(depthL, _mm_cvtsi128_si32(ends.right[1]), lengthReciprocal(span.dx));
    s.start = ends.left[0];
    s.depth24_8 = depthL;
    if (span.clipped != 0) [[unlikely]] {
        s.start = _mm_add_epi32(s.start, mulLanes(s.step, span.clipped));
        s.depth24_8 = clipFixed(depthL, s.depthStep, span.clipped);
    }
    return s;
}
