// Shared triangle scheme: vertex sort, reject, truncating fixed-point steps
// and the two-half edge walk. Each rasterizer supplies its own edge steps and
// span routine. Up to four attributes travel together in one vector of
// 32-bit lanes; every value is the same exact integer arithmetic lane by lane.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "raster/simd.h"
#include "state/state.h"

// The span bodies are written once and inlined into their triangle walk;
// the span routines the tests call are thin wrappers around the same body.
#define SPINLAB_INLINE [[gnu::always_inline]] inline
// The pixel lambdas of the span loops are inlined like the span bodies: an
// out-of-line call would pass every lane vector through memory.
#define SPINLAB_LAMBDA_INLINE __attribute__((always_inline))

// Fixed-point formats: 24.8 is the value times 256, 16.16 the value times 65536.
constexpr int FRAC_BITS_24_8 = 8;
constexpr int32_t ONE_24_8 = 1 << FRAC_BITS_24_8;
constexpr int FRAC_BITS_16_16 = 16;
constexpr int32_t ONE_16_16 = 1 << FRAC_BITS_16_16;

// Fourth byte of a pixel drawn fully opaque.
constexpr uint32_t ALPHA_OPAQUE = 0xFF000000u;

// Row stride of a map as a shift: log2(MAP_SIZE).
constexpr int MAP_ROW_SHIFT = 9;
static_assert((1 << MAP_ROW_SHIFT) == MAP_SIZE);

inline int16_t pointX(ScreenPoint p) {
    return static_cast<int16_t>(p >> 16);
}
inline int16_t pointY(ScreenPoint p) {
    return static_cast<int16_t>(p & 0xFFFF);
}

// All three x negative (bit 31) or all three y negative (bit 15).
inline bool rejectTriangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2) {
    return ((p0 & p1 & p2) & 0x80008000u) != 0;
}

// Signed 16-bit difference b - a; wraps once a projection has overflowed.
inline int16_t diff16(int32_t a, int32_t b) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)));
}
// The same on four lanes: the low 16 bits of b - a, sign-extended.
inline __m128i diff16Lanes(__m128i a, __m128i b) {
    return _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(b, a), 16), 16);
}

// Wrap-around 32-bit arithmetic, done unsigned so that it is defined.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Truncating signed division; INT32_MIN / -1 gives INT32_MIN instead of
// trapping. b is never 0 here.
inline int32_t divTrunc(int32_t a, int32_t b) {
    if (b == -1) return wrapSub(0, a);
    return a / b;
}

// (aj - ai) * 256 / dy with the 16-bit difference; 0 for a flat edge.
inline int32_t edgeStep24_8(int32_t ai, int32_t aj, int16_t dy) {
    if (dy == 0) return 0;
    return divTrunc(static_cast<int32_t>(diff16(ai, aj)) * 256, dy);
}

// ---- Exact division through a reciprocal -----------------------------------

// Truncating division for divisors 1 <= |d| <= 65536 (edge heights and span
// lengths). The reciprocal r is the double nearest 1/|d| raised by one unit
// in the last place, with the sign of d, so |r| exceeds 1/|d| by less than
// 2^-51 of it. For |a| <= 2^31 the product |a| * |r| then lies in
// [|a / d|, |a / d| + 2^-20) and its rounding adds at most 2^-22, while a
// quotient that is not whole lies at least 1/|d| >= 2^-16 below the next
// integer: truncating fl(a * r) is exactly trunc(a / d). The one quotient
// beyond int32, INT32_MIN / -1 = 2^31, converts to INT32_MIN, which is what
// divTrunc's wrap-around gives.
struct Reciprocal {
    double value;
};
constexpr Reciprocal truncatingReciprocal(int32_t d) {
    const double nearest = 1.0 / static_cast<double>(d < 0 ? -d : d);
    const double raised = std::bit_cast<double>(std::bit_cast<uint64_t>(nearest) + 1);
    return {d < 0 ? -raised : raised};
}

// Reciprocals of the short lengths, formed at compile time with the same
// correctly rounded division as at run time. Entry 0 is 0.
constexpr int SHORT_LENGTH_LIMIT = 1024;
struct ReciprocalTable {
    Reciprocal of[SHORT_LENGTH_LIMIT];
};
constexpr ReciprocalTable makeReciprocalTable() {
    ReciprocalTable t{};
    for (int32_t d = 1; d < SHORT_LENGTH_LIMIT; ++d) t.of[d] = truncatingReciprocal(d);
    return t;
}
inline constexpr ReciprocalTable RECIPROCALS = makeReciprocalTable();

// The reciprocal of a span's unclipped length dx (1..65535).
inline Reciprocal lengthReciprocal(int32_t dx) {
    return dx < SHORT_LENGTH_LIMIT ? RECIPROCALS.of[dx] : truncatingReciprocal(dx);
}
// The reciprocal of an edge's height; a flat edge (dy = 0) gets 0, which
// makes all its steps 0.
inline Reciprocal edgeReciprocal(int16_t dy) {
    const Reciprocal r = lengthReciprocal(dy < 0 ? -dy : dy);
    return {dy < 0 ? -r.value : r.value};
}

// trunc(a / d) for the d whose reciprocal is given.
inline int32_t divideBy(int32_t a, Reciprocal d) {
    return _mm_cvttsd_si32(_mm_set_sd(static_cast<double>(a) * d.value));
}
// The same for four lanes at once.
inline __m128i divideLanes(__m128i a, Reciprocal d) {
    const __m128d r = _mm_set1_pd(d.value);
    // lanes 0-1 and 2-3 as doubles, multiplied, truncated back
    const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(a), r));
    const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(a, a)), r));
    return _mm_unpacklo_epi64(low, high);
}

// (aj - ai) * one / dy with the 16-bit difference, through the edge's
// reciprocal. A 16-bit difference times 65536 still fits in 32 bits.
inline int32_t edgeStepBy(int32_t ai, int32_t aj, int32_t one, Reciprocal dy) {
    return divideBy(static_cast<int32_t>(diff16(ai, aj)) * one, dy);
}

// ---- Vertices and the edge walk -----------------------------------------------

// A vertex as the rasterizers sort it: screen position and up to 4 * V raw
// 16-bit attribute values (colours, coordinates, screenZ) in 32-bit lanes.
template <int V>
struct TriVertex {
    ScreenPoint point;
    int16_t x, y;
    __m128i a[V];
};

// The order of the vertices sorted by y: the bubble sort (exchange 0 and 1
// when y0 > y1, then 1 and 2 when y1 > y2 and start again) exchanges only
// neighbours that are strictly out of order, so it gives the one stable
// order, which this insertion reaches with the same strict comparisons.
inline void sortOrder(const int16_t y[3], int order[3]) {
    int a = 0, b = 1, c = 2;
    if (y[b] < y[a]) std::swap(a, b);
    if (y[c] < y[b]) {
        std::swap(b, c);
        if (y[b] < y[a]) std::swap(a, b);
    }
    order[0] = a;
    order[1] = b;
    order[2] = c;
}

// One side of the walk, or one edge's steps: x in 24.8 and the attributes
// in the rasterizer's own fixed-point formats.
template <int V>
struct Side {
    int32_t x24_8;
    __m128i a[V];
};

template <int V>
SPINLAB_INLINE Side<V> advanceSide(const Side<V>& start, const Side<V>& step, int32_t rows) {
    // rows repeated wrap-around additions are one wrap-around multiply-add.
    Side<V> out;
    out.x24_8 = wrapAdd(start.x24_8, wrapMul(step.x24_8, rows));
    for (int k = 0; k < V; ++k) out.a[k] = _mm_add_epi32(start.a[k], mulLanes(step.a[k], rows));
    return out;
}

template <int V>
SPINLAB_INLINE void stepSide(Side<V>& side, const Side<V>& step) {
    side.x24_8 = wrapAdd(side.x24_8, step.x24_8);
    for (int k = 0; k < V; ++k) side.a[k] = _mm_add_epi32(side.a[k], step.a[k]);
}

// x handed from side to span: floor(x / 256) as a signed 16-bit value.
inline int16_t spanX(int32_t x24_8) {
    return static_cast<int16_t>(x24_8 >> 8);
}

// The three edges in the order walkTriangle takes their steps: 0->1, 0->2, 1->2.
constexpr int EDGE_FROM[3] = {0, 0, 1};
constexpr int EDGE_TO[3] = {1, 2, 2};

// Walks rows y0..y1-1 (side B on edge 0->1) and y1..y2-1 (side B restarted at
// vertex 1, on edge 1->2); side A runs along edge 0->2 throughout. Rows
// outside the screen are skipped, not stepped: the spans would discard them,
// and the sides at the first visible row are exactly what stepping gives.
// start[i] is vertex i's values; step[0], step[1], step[2] are the steps of
// edges 0->1, 0->2 and 1->2. span(y, sideA, sideB) draws one row. Any side
// type with stepSide and advanceSide will do.
template <class SideT, class Span>
SPINLAB_INLINE void walkSides(const int16_t y0, const int16_t y1, const int16_t y2,
                              const SideT start[3], const SideT step[3], Span&& span) {
    // Side A carries on from the upper half into the lower one; rowA is the
    // row it stands at.
    SideT sideA = start[0];
    int32_t rowA = y0;
    for (int lower = 0; lower < 2; ++lower) {
        const int32_t top = lower ? y1 : y0;
        const int32_t bottom = lower ? y2 : y1;
        const SideT& bStep = step[lower ? 2 : 0];
        const int32_t first = top < 0 ? 0 : top;
        const int32_t last = bottom > SCREEN_HEIGHT ? SCREEN_HEIGHT : bottom;
        if (first >= last) continue;
        if (first != rowA) sideA = advanceSide(sideA, step[1], first - rowA);
        SideT sideB = first == top ? start[lower] : advanceSide(start[lower], bStep, first - top);
        for (int32_t y = first; y < last; ++y) {
            span(static_cast<int16_t>(y), sideA, sideB);
            stepSide(sideA, step[1]);
            stepSide(sideB, bStep);
        }
        rowA = last;
    }
}

template <int V, class Span>
SPINLAB_INLINE void walkTriangle(const int16_t y0, const int16_t y1, const int16_t y2,
                                 const Side<V> start[3], const Side<V> step[3], Span&& span) {
    walkSides(y0, y1, y2, start, step, span);
}

// Side starts (each vertex value * 256) and edge steps of sorted vertices
// whose attributes are all interpolated in 24.8; a 16-bit value times 256
// fits easily.
template <int V>
SPINLAB_INLINE void setupEdges24_8(const TriVertex<V> v[3], Side<V> start[3], Side<V> step[3]) {
    for (int i = 0; i < 3; ++i) {
        start[i].x24_8 = v[i].x * ONE_24_8;
        for (int k = 0; k < V; ++k) start[i].a[k] = _mm_slli_epi32(v[i].a[k], FRAC_BITS_24_8);
    }
    for (int e = 0; e < 3; ++e) {
        const TriVertex<V>& from = v[EDGE_FROM[e]];
        const TriVertex<V>& to = v[EDGE_TO[e]];
        const Reciprocal dy = edgeReciprocal(diff16(from.y, to.y));
        step[e].x24_8 = edgeStepBy(from.x, to.x, ONE_24_8, dy);
        for (int k = 0; k < V; ++k) {
            step[e].a[k] =
                divideLanes(_mm_slli_epi32(diff16Lanes(from.a[k], to.a[k]), FRAC_BITS_24_8), dy);
        }
    }
}

// Rejects, then builds the sorted vertices from the points and the raw
// attribute lanes of each vertex; false when the triangle is rejected.
template <int V>
SPINLAB_INLINE bool sortedVertices(const ScreenPoint pts[3], const __m128i raw[3][V],
                                   TriVertex<V> v[3]) {
    if (rejectTriangle(pts[0], pts[1], pts[2])) return false;
    const int16_t y[3] = {pointY(pts[0]), pointY(pts[1]), pointY(pts[2])};
    int order[3];
    sortOrder(y, order);
    for (int i = 0; i < 3; ++i) {
        const int o = order[i];
        v[i].point = pts[o];
        v[i].x = pointX(pts[o]);
        v[i].y = y[o];
        for (int k = 0; k < V; ++k) v[i].a[k] = raw[o][k];
    }
    return true;
}

// ---- Spans ------------------------------------------------------------------

// A span after the steps of the span routine: pixels xL..xR-1 of its row,
// with dx the unclipped length and clipped the pixels cut off at the left.
struct SpanRange {
    int32_t xL, xR;  // clipped to 0..800
    int32_t dx;      // unclipped xR - xL, 1..65535
    int32_t clipped;
    bool swapped;  // side B is the left end
};

inline bool rowOnScreen(int16_t y) {
    return y >= 0 && y < SCREEN_HEIGHT;
}

// False when the span is empty or wholly left or right of the screen. The
// row itself is checked by the caller: the walk visits only rows 0..449.
SPINLAB_INLINE bool setupSpan(int16_t xA, int16_t xB, SpanRange& r) {
    if (xA == xB) return false;
    r.swapped = xA > xB;
    const int32_t xL = xA < xB ? xA : xB;
    const int32_t xR = xA < xB ? xB : xA;
    if (xL >= SCREEN_WIDTH || xR <= 0) return false;
    r.dx = xR - xL;
    r.xL = xL;
    r.xR = xR;
    r.clipped = 0;
    if (xL < 0 || xR > SCREEN_WIDTH) [[unlikely]] {
        r.clipped = xL < 0 ? -xL : 0;
        r.xL = xL < 0 ? 0 : xL;
        r.xR = xR > SCREEN_WIDTH ? SCREEN_WIDTH : xR;
    }
    return true;
}

// The left and right ends' attributes: the sides' lanes, exchanged when
// side B is the left end.
template <int V>
struct SpanEnds {
    __m128i left[V], right[V];
};
template <int V>
SPINLAB_INLINE SpanEnds<V> spanEnds(const SpanRange& r, const __m128i a[V], const __m128i b[V]) {
    const __m128i swapped = _mm_set1_epi32(r.swapped ? -1 : 0);
    SpanEnds<V> ends;
    for (int k = 0; k < V; ++k) {
        ends.left[k] = selectLanes(swapped, a[k], b[k]);
        ends.right[k] = selectLanes(swapped, b[k], a[k]);
    }
    return ends;
}

// Per-pixel step of an attribute handed over in fixed point: (aR - aL) / dx.
inline int32_t spanStepFixed(int32_t aL, int32_t aR, Reciprocal dx) {
    return divideBy(wrapSub(aR, aL), dx);
}
// The same for four lanes.
inline __m128i spanStepsFixed(__m128i aL, __m128i aR, Reciprocal dx) {
    return divideLanes(_mm_sub_epi32(aR, aL), dx);
}
// Its value at the first drawn pixel: exactly clipped steps further.
inline int32_t clipFixed(int32_t aL, int32_t step, int32_t clipped) {
    return wrapAdd(aL, wrapMul(step, clipped));
}
// An integer attribute grows by floor(clipped * step / 256) and stays whole;
// the start value is then that integer in 24.8. The product is formed in 64
// bits, where it cannot overflow.
inline int32_t clipInteger24_8(int32_t cL, int32_t step, int32_t clipped) {
    const int64_t advance = (static_cast<int64_t>(clipped) * step) >> 8;
    return wrapMul(wrapAdd(cL, static_cast<int32_t>(advance)), 256);
}

// Lane k = start + k * step, with wrap-around adds.
inline __m128i laneRamp(int32_t start, int32_t step) {
    return _mm_add_epi32(_mm_set1_epi32(start), stepRamp(step));
}

// The lanes of four attributes across a group: lanes[k] holds
// start[k] + j * step[k] in lane j (wrap-around adds).
SPINLAB_INLINE void attributeLanes(__m128i start, __m128i step, __m128i lanes[4]) {
    const __m128i p1 = _mm_add_epi32(start, step);
    const __m128i p2 = _mm_add_epi32(p1, step);
    const __m128i p3 = _mm_add_epi32(p2, step);
    // transpose: pixel j's attributes become lane j of each attribute
    const __m128i t0 = _mm_unpacklo_epi32(start, p1);
    const __m128i t1 = _mm_unpacklo_epi32(p2, p3);
    const __m128i t2 = _mm_unpackhi_epi32(start, p1);
    const __m128i t3 = _mm_unpackhi_epi32(p2, p3);
    lanes[0] = _mm_unpacklo_epi64(t0, t1);
    lanes[1] = _mm_unpackhi_epi64(t0, t1);
    lanes[2] = _mm_unpacklo_epi64(t2, t3);
    lanes[3] = _mm_unpackhi_epi64(t2, t3);
}
// Each attribute's step times `pixels` in all four lanes of steps[k].
SPINLAB_INLINE void attributeSteps(__m128i step, int32_t pixels, __m128i steps[4]) {
    const __m128i times = pixels == 4 ? _mm_slli_epi32(step, 2) : mulLanes(step, pixels);
    steps[0] = _mm_shuffle_epi32(times, _MM_SHUFFLE(0, 0, 0, 0));
    steps[1] = _mm_shuffle_epi32(times, _MM_SHUFFLE(1, 1, 1, 1));
    steps[2] = _mm_shuffle_epi32(times, _MM_SHUFFLE(2, 2, 2, 2));
    steps[3] = _mm_shuffle_epi32(times, _MM_SHUFFLE(3, 3, 3, 3));
}

// The lanes of up to four attributes (the first COUNT of one vector) across
// a group of four pixels: of[k] holds attribute k of pixel offset + j in lane
// j; all adds wrap.
template <int COUNT>
struct AttributeLanes {
    __m128i of[4], groupSteps[4];
    __m128i step;

    SPINLAB_INLINE AttributeLanes(__m128i start, __m128i stepPerPixel) : step(stepPerPixel) {
        attributeLanes(start, step, of);
        attributeSteps(step, 4, groupSteps);
    }
    // Four pixels on.
    SPINLAB_INLINE void next() {
        for (int k = 0; k < COUNT; ++k) of[k] = _mm_add_epi32(of[k], groupSteps[k]);
    }
    // `pixels` pixels on (or back, when negative).
    SPINLAB_INLINE void shift(int32_t pixels) {
        __m128i steps[4];
        attributeSteps(step, pixels, steps);
        for (int k = 0; k < COUNT; ++k) of[k] = _mm_add_epi32(of[k], steps[k]);
    }
};

// Lane k of a vector as a scalar.
template <int K>
inline int32_t lane(__m128i v) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(K, K, K, K)));
}

// ---- Pixels -----------------------------------------------------------------

// Four pixels from the 24.8 channel lanes: integer parts saturated to bytes,
// laid out blue, green, red, 255.
inline __m128i gouraudPixels(__m128i blue24_8, __m128i green24_8, __m128i red24_8) {
    // Narrow with saturation: bytes b0..b3 r0..r3 g0..g3 and four 255s.
    const __m128i alpha = _mm_set1_epi32(0xFF);
    const __m128i blueRed = _mm_packs_epi32(_mm_srai_epi32(blue24_8, FRAC_BITS_24_8),
                                            _mm_srai_epi32(red24_8, FRAC_BITS_24_8));
    const __m128i greenAlpha = _mm_packs_epi32(_mm_srai_epi32(green24_8, FRAC_BITS_24_8), alpha);
    return quadsToPixels(_mm_packus_epi16(blueRed, greenAlpha));
}

// ---- Maps -------------------------------------------------------------------

// Texel index of 24.8 coordinates: ((v >> 8) * 512 + (u >> 8)) & MAP_INDEX_MASK.
// Wrap-around intended: whatever the coordinates, the index lies in the map.
inline uint32_t mapIndex(int32_t u24_8, int32_t v24_8) {
    const uint32_t row = static_cast<uint32_t>(v24_8 >> FRAC_BITS_24_8);
    const uint32_t column = static_cast<uint32_t>(u24_8 >> FRAC_BITS_24_8);
    return ((row << MAP_ROW_SHIFT) + column) & MAP_INDEX_MASK;
}

// mapIndex on four lanes of 24.8 coordinates, with the same wrap-around.
inline __m128i mapIndex4(__m128i u24_8, __m128i v24_8) {
    const __m128i column = _mm_srai_epi32(u24_8, FRAC_BITS_24_8);
    const __m128i rowStart = _mm_slli_epi32(_mm_srai_epi32(v24_8, FRAC_BITS_24_8), MAP_ROW_SHIFT);
    return _mm_and_si128(_mm_add_epi32(rowStart, column),
                         _mm_set1_epi32(static_cast<int32_t>(MAP_INDEX_MASK)));
}
