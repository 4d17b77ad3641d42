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
// 16-bit product. With a's byte in the upper half of a 16-bit lane the upper
// half of the 32-bit product is (a * 256 * b) >> 16, the same value, so one
// unsigned high multiply per half does it; 255 * 255 fits, nothing saturates.
inline __m128i byteProduct4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    // pixels 0-1 and 2-3: a as a * 256, b widened, upper halves of the products
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, a), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, a), _mm_unpackhi_epi8(b, zero));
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

// ---- Bump step well inside the map (modes 3 and 7) -------------------------

// Bump pairs at both ends of a span within [BUMP_INSIDE_LOW, BUMP_INSIDE_HIGH)
// (24.8) and a span of at most BUMP_INSIDE_LENGTH pixels keep every pixel's
// bump texel in rows 1..510 and columns 0..511, so that its four neighbours
// lie inside the map without the wrap: the rounded step errs by at most
// 0.51 per pixel, under 523 (two texels) over the span, and the ends leave
// four texels to row 0 and to row and column 511 or more.
constexpr int32_t BUMP_INSIDE_LOW = 4 * ONE_24_8;
constexpr int32_t BUMP_INSIDE_HIGH = (MAP_SIZE - 4) * ONE_24_8;
constexpr int32_t BUMP_INSIDE_LENGTH = 1024;
// A bump texel whose neighbours are all inside the map: what lanes outside
// the span read instead of their own, which may lie anywhere.
constexpr int32_t BUMP_SAFE_INDEX = MAP_TEXELS / 2;

// True when lanes 0 and 1 (the bump pair) of both ends are inside and the
// span is short enough.
inline bool bumpInside(__m128i endA, __m128i endB, int32_t dx) {
    // t - low below high - low as unsigned: the sign flip makes the signed
    // compare an unsigned one
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i low = _mm_set1_epi32(BUMP_INSIDE_LOW);
    const __m128i range = _mm_set1_epi32((BUMP_INSIDE_HIGH - BUMP_INSIDE_LOW) ^ INT32_MIN);
    const __m128i a = _mm_cmpgt_epi32(range, _mm_xor_si128(_mm_sub_epi32(endA, low), flip));
    const __m128i b = _mm_cmpgt_epi32(range, _mm_xor_si128(_mm_sub_epi32(endB, low), flip));
    return (laneBits(_mm_and_si128(a, b)) & 3) == 3 && dx <= BUMP_INSIDE_LENGTH;
}

// bumpedLight4 for lanes whose bump texels lie inside (bumpInside); lanes
// outside the span (inSpan clear) read a safe texel instead. One 32-bit
// word from i - 1 holds the left height in its first byte and the right one
// in its third; the words from i - 512 and i + 509 hold the upper height
// first and the lower one last.
inline BumpedLight4 bumpedLight4Inside(const uint8_t* bump, const uint32_t* lightSpot,
                                       __m128i bumpU24_8, __m128i bumpV24_8, __m128i normalU24_8,
                                       __m128i normalV24_8, __m128i inSpan) {
    const __m128i bumpIndex =
        _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(bumpV24_8, FRAC_BITS_24_8), MAP_ROW_SHIFT),
                      _mm_srai_epi32(bumpU24_8, FRAC_BITS_24_8));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    selectLanes(inSpan, _mm_set1_epi32(BUMP_SAFE_INDEX), bumpIndex));
    const __m128i leftRight = gatherWords<-1>(bump, at);
    const __m128i up = gatherWords<-MAP_SIZE>(bump, at);
    const __m128i down = gatherWords<MAP_SIZE - 3>(bump, at);
    // left minus right, up minus down
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i horizontal = _mm_sub_epi32(
        _mm_and_si128(leftRight, byteMask), _mm_and_si128(_mm_srli_epi32(leftRight, 16), byteMask));
    const __m128i vertical = _mm_sub_epi32(_mm_and_si128(up, byteMask), _mm_srli_epi32(down, 24));
    // pushed column and row; both in 0..511 exactly when their OR has no
    // bit above bit 8 (a negative value has the sign bit)
    const __m128i column = _mm_add_epi32(_mm_srai_epi32(normalU24_8, FRAC_BITS_24_8), horizontal);
    const __m128i row = _mm_add_epi32(_mm_srai_epi32(normalV24_8, FRAC_BITS_24_8), vertical);
    const __m128i inMap =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(column, row), _mm_set1_epi32(~(MAP_SIZE - 1))),
                        _mm_setzero_si128());
    const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(row, MAP_ROW_SHIFT), column),
                                        _mm_set1_epi32(static_cast<int32_t>(MAP_INDEX_MASK)));
    return {gather4(lightSpot, index), inMap};
}

// ---- Triangle routine of modes 6 and 3 --------------------------------------

// The lanes of the map coordinates of modes 6 and 3.
enum MapLightLane { ML_SPHERE_U, ML_SPHERE_V, ML_NORMAL_U, ML_NORMAL_V };

// One side of the walk of modes 6 and 3, or one edge's steps: x and depth in
// 24.8, and the four map coordinates (sphere pair, normal pair) in 24.8 lanes.
struct MapSide {
    int32_t x24_8, depth24_8;
    __m128i coords;
};

SPINLAB_INLINE void stepSide(MapSide& side, const MapSide& step) {
    side.x24_8 = wrapAdd(side.x24_8, step.x24_8);
    side.depth24_8 = wrapAdd(side.depth24_8, step.depth24_8);
    side.coords = _mm_add_epi32(side.coords, step.coords);
}
SPINLAB_INLINE MapSide advanceSide(const MapSide& start, const MapSide& step, int32_t rows) {
    // rows repeated wrap-around additions are one wrap-around multiply-add.
    return {wrapAdd(start.x24_8, wrapMul(step.x24_8, rows)),
            wrapAdd(start.depth24_8, wrapMul(step.depth24_8, rows)),
            _mm_add_epi32(start.coords, mulLanes(step.coords, rows))};
}

// Sort, reject, edge steps and the edge walk; span(y, sideA, sideB) draws one
// row with whichever maps the mode samples. Modes 6 and 3 step x and depth
// truncating and the four map coordinates by the 255-scaled reciprocal
// estimate; mode 7 (DividedSteps) forms all six steps by one 255-scaled
// single-precision division, rounded to nearest even.
template <bool DividedSteps = false, class Span>
SPINLAB_INLINE void walkMapLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                         const MapCoord normal[3], const int16_t z[3],
                                         Span&& span) {
    if (rejectTriangle(pts[0], pts[1], pts[2])) return;
    const int16_t ys[3] = {pointY(pts[0]), pointY(pts[1]), pointY(pts[2])};
    int order[3];
    sortOrder(ys, order);
    int16_t x[3], y[3], depth[3];
    __m128i coords[3];
    for (int i = 0; i < 3; ++i) {
        const int o = order[i];
        x[i] = pointX(pts[o]);
        y[i] = ys[o];
        depth[i] = z[o];
        coords[i] = _mm_setr_epi32(sphereCoordValue(sphere[o].u), sphereCoordValue(sphere[o].v),
                                   normalCoordValue(normal[o].u), normalCoordValue(normal[o].v));
    }
    MapSide start[3], step[3];
    for (int i = 0; i < 3; ++i) {
        start[i] = {x[i] * ONE_24_8, depth[i] * ONE_24_8,
                    _mm_slli_epi32(coords[i], FRAC_BITS_24_8)};
    }
    for (int e = 0; e < 3; ++e) {
        const int i = EDGE_FROM[e], j = EDGE_TO[e];
        const int16_t dy = diff16(y[i], y[j]);
        if (dy == 0) {
            step[e] = {0, 0, _mm_setzero_si128()};
            continue;
        }
        if constexpr (DividedSteps) {
            // |diff| <= 32768 keeps the quotients far inside int32
            const __m128 d =
                _mm_set1_ps(static_cast<float>(dy) / static_cast<float>(EDGE_STEP_SCALE));
            const __m128i depthX = _mm_cvtps_epi32(
                _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(diff16(depth[i], depth[j]),
                                                          diff16(x[i], x[j]), 0, 0)),
                           d));
            step[e] = {
                lane<1>(depthX), lane<0>(depthX),
                _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(diff16Lanes(coords[i], coords[j])), d))};
        } else {
            const Reciprocal height = edgeReciprocal(dy);
            step[e] = {edgeStepBy(x[i], x[j], ONE_24_8, height),
                       edgeStepBy(depth[i], depth[j], ONE_24_8, height),
                       mapEdgeSteps(coords[i], coords[j], mapEdgeScale(dy))};
        }
    }
    walkSides(y[0], y[1], y[2], start, step, span);
}

// A span of modes 6, 3 and 7 ready to draw: the pixels of `range`, the values
// at its first drawn pixel (exactly `clipped` steps in) and the per-pixel
// steps, map coordinates rounded; the depth step truncated, or rounded like
// the coordinates in mode 7 (RoundDepth).
struct MapLightSpan {
    SpanRange range;
    __m128i coords, coordSteps;
    int32_t depth24_8, depthStep;
};
template <bool RoundDepth = false>
SPINLAB_INLINE bool mapLightSpan(const MapSide& a, const MapSide& b, MapLightSpan& s) {
    if (!setupSpan(spanX(a.x24_8), spanX(b.x24_8), s.range)) return false;
    // All ones when side B is the left end, as a mask rather than a bool so
    // that the ends are selected without a branch the side order would
    // mispredict at every new triangle.
    const int32_t swapped = -static_cast<int32_t>(s.range.swapped);
    const __m128i swap = _mm_set1_epi32(swapped);
    const __m128i left = selectLanes(swap, a.coords, b.coords);
    const __m128i right = selectLanes(swap, b.coords, a.coords);
    const int32_t depthSwap = (a.depth24_8 ^ b.depth24_8) & swapped;
    const int32_t depthL = a.depth24_8 ^ depthSwap;
    const int32_t depthR = b.depth24_8 ^ depthSwap;
    s.coordSteps = spanStepsRounded(left, right, s.range.dx);
    s.depthStep = RoundDepth ? spanStepRounded(depthL, depthR, s.range.dx)
                             : spanStepFixed(depthL, depthR, lengthReciprocal(s.range.dx));
    s.coords = left;
    s.depth24_8 = depthL;
    if (s.range.clipped != 0) [[unlikely]] {
        s.coords = _mm_add_epi32(left, mulLanes(s.coordSteps, s.range.clipped));
        s.depth24_8 = clipFixed(depthL, s.depthStep, s.range.clipped);
    }
    return true;
}

// The lanes of such a span across a group of four pixels: the four map
// coordinates and the depth; all lane adds wrap.
struct MapLightLanes {
    AttributeLanes<4> coords;
    __m128i depth, depthGroupStep;
    int32_t depthStep;

    SPINLAB_INLINE explicit MapLightLanes(const MapLightSpan& s)
        : coords(s.coords, s.coordSteps),
          depth(laneRamp(s.depth24_8, s.depthStep)),
          depthGroupStep(_mm_set1_epi32(wrapMul(s.depthStep, 4))),
          depthStep(s.depthStep) {}
    // Four pixels on.
    SPINLAB_INLINE void next() {
        coords.next();
        depth = _mm_add_epi32(depth, depthGroupStep);
    }
    // `pixels` pixels on (or back, when negative).
    SPINLAB_INLINE void shift(int32_t pixels) {
        coords.shift(pixels);
        depth = _mm_add_epi32(depth, _mm_set1_epi32(wrapMul(depthStep, pixels)));
    }
};

// A span end handed in by the tests as a side of the walk.
inline MapSide mapSideOf(int16_t x, const MapLightEnd& e) {
    return {x * ONE_24_8, e.depth, _mm_setr_epi32(e.sphereU, e.sphereV, e.normalU, e.normalV)};
}

// ---- Span pixels of modes 3 and 7 -------------------------------------------

// The pixels of a span of mode 3, or of mode 7 when its texture pair is its
// bump pair (Textured: the light texel times the stripe texel at the bump
// pair); Inside when bumpInside holds for the span. The coordinate lanes are
// (bump pair, normal pair).
template <bool Inside, bool Textured>
SPINLAB_INLINE void bumpSpanPixels(int16_t y, const MapLightSpan& s, const uint32_t* lightSpot,
                                   const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                                   int32_t* depth) {
    const int32_t first = y * SCREEN_WIDTH + s.range.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    MapLightLanes lanes(s);
    // mode 7's larger body pays off one by one only for single pixels
    forEachGroup<Textured ? 2 : SHORT_SPAN>(
        s.range.xL, s.range.xR - s.range.xL,
        [&](int32_t offset, __m128i inSpan) SPINLAB_LAMBDA_INLINE {
            // lanes strictly nearer than what is stored; a group with none reads no map
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(stored, lanes.depth), inSpan);
            const int passing = laneBits(pass);
            if (passing == 0) return;
            // black where the push leaves the map
            const BumpedLight4 light =
                Inside
                    ? bumpedLight4Inside(bump, lightSpot, lanes.coords.of[ML_SPHERE_U],
                                         lanes.coords.of[ML_SPHERE_V], lanes.coords.of[ML_NORMAL_U],
                                         lanes.coords.of[ML_NORMAL_V], inSpan)
                    : bumpedLight4(bump, lightSpot, lanes.coords.of[ML_SPHERE_U],
                                   lanes.coords.of[ML_SPHERE_V], lanes.coords.of[ML_NORMAL_U],
                                   lanes.coords.of[ML_NORMAL_V], passing);
            __m128i colour = light.texels;
            if constexpr (Textured) {
                colour =
                    byteProduct4(colour, gather4(stripes, mapIndex4(lanes.coords.of[ML_SPHERE_U],
                                                                    lanes.coords.of[ML_SPHERE_V])));
            }
            maskedWrite(colorAt + offset, _mm_and_si128(colour, light.inMap), pass);
            maskedWrite(depthAt + offset, lanes.depth, pass);
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); },
        [&](int32_t i) {
            const __m128i at = _mm_add_epi32(s.coords, mulLanes(s.coordSteps, i));
            const int32_t z24_8 = wrapAdd(s.depth24_8, wrapMul(s.depthStep, i));
            if (z24_8 < depthAt[i]) {
                const int32_t bumpU = lane<ML_SPHERE_U>(at), bumpV = lane<ML_SPHERE_V>(at);
                uint32_t index;
                uint32_t colour = 0;  // black off the map; the texture is not read then
                if (bumpedLightIndex(bump, bumpU, bumpV, lane<ML_NORMAL_U>(at),
                                     lane<ML_NORMAL_V>(at), index)) {
                    colour = lightSpot[index];
                    if constexpr (Textured) {
                        colour = byteProduct(colour, stripes[mapIndex(bumpU, bumpV)]);
                    }
                }
                colorAt[i] = colour;
                depthAt[i] = z24_8;
            }
        });
}

// Set-up and pixels of such a span.
template <bool Textured>
SPINLAB_INLINE void bumpSpan(int16_t y, const MapSide& a, const MapSide& b,
                             const uint32_t* lightSpot, const uint8_t* bump,
                             const uint32_t* stripes, uint32_t* color, int32_t* depth) {
    MapLightSpan s;
    if (!mapLightSpan<Textured>(a, b, s)) return;
    // The SSE2 build keeps the per-lane scalar bump step: through its scratch
    // blocks three word gathers cost more than that.
    if (SPINLAB_SSE41 && bumpInside(a.coords, b.coords, s.range.dx)) [[likely]] {
        bumpSpanPixels<true, Textured>(y, s, lightSpot, bump, stripes, color, depth);
    } else {
        bumpSpanPixels<false, Textured>(y, s, lightSpot, bump, stripes, color, depth);
    }
}
