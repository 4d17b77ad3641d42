// The triangle scheme every triangle mode shares: reject, vertex sort, edge
// set-up and the two-half edge walk over a band of rows. A mode names the
// attributes it interpolates (up to four per vector of 32-bit lanes) and how
// each is stepped along the edges; every value is the same exact integer
// arithmetic lane by lane.
#pragma once

#include <cstdint>
#include <utility>

#include "isa/simd.h"
#include "raster/fixed_point.h"
#include "raster/map_steps.h"
#include "raster/raster.h"
#include "raster/triangle_setup.h"
#include "state/state.h"

// All three x negative (bit 31) or all three y negative (bit 15).
inline bool rejectTriangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2) {
    return ((p0 & p1 & p2) & 0x80008000u) != 0;
}

// A vertex as the rasterizers sort it: screen position and up to 4 * V raw
// 16-bit attribute values (colours, coordinates, screenZ) in 32-bit lanes.
template <int V>
struct TriVertex {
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

// x handed from side to span: floor(x / 256) as a signed 16-bit value.
inline int16_t spanX(int32_t x24_8) {
    return static_cast<int16_t>(x24_8 >> FRAC_BITS_24_8);
}

// How a value is stepped along an edge of height dy, from the 16-bit
// difference d of its two vertices:
enum class EdgeStep : uint8_t {
    Exact24_8,    // trunc(d * 256 / dy), exactly; starts in 24.8
    Exact16_16,   // trunc(d * 65536 / dy), exactly; starts in 16.16 (the flat depth)
    Estimate255,  // round(d * (255 * rcp(dy))) in single precision; starts in 24.8
    Divided255,   // round(d / (dy / 255)) in single precision; starts in 24.8
};
// A mode's edge steps: one form for x, one per attribute vector, and how
// many lanes of each vector hold a value (the others are 0 throughout).
template <int V>
struct EdgeSteps {
    EdgeStep x;
    EdgeStep a[V];
    uint8_t used[V];
};

namespace edge_walk_detail {

constexpr int EDGE_FROM[3] = {0, 0, 1};
constexpr int EDGE_TO[3] = {1, 2, 2};

constexpr int startShift(EdgeStep form) {
    return form == EdgeStep::Exact16_16 ? FRAC_BITS_16_16 : FRAC_BITS_24_8;
}

// The edge's divisors, each formed only when a form uses it.
struct EdgeDivisors {
    Reciprocal exact;  // 1 / dy for the exact forms
    float estimate;    // 255 * rcp(dy)
    float divisor;     // dy / 255
};

template <EdgeStep Form, int Used>
SPINLAB_ALWAYS_INLINE inline __m128i edgeStepLanes(__m128i from, __m128i to,
                                                   const EdgeDivisors& d) {
    if constexpr (Form == EdgeStep::Exact24_8 || Form == EdgeStep::Exact16_16) {
        // A 16-bit difference times 65536 still fits in 32 bits.
        return divideUsedLanes<Used>(_mm_slli_epi32(diff16Lanes(from, to), startShift(Form)),
                                     d.exact);
    } else if constexpr (Form == EdgeStep::Estimate255) {
        return mapEdgeSteps(from, to, d.estimate);
    } else {
        // |d| <= 32768 keeps the quotients far inside int32.
        return _mm_cvtps_epi32(
            _mm_div_ps(_mm_cvtepi32_ps(diff16Lanes(from, to)), _mm_set1_ps(d.divisor)));
    }
}

template <EdgeStep Form>
SPINLAB_ALWAYS_INLINE inline int32_t edgeStepX(int16_t from, int16_t to, const EdgeDivisors& d) {
    if constexpr (Form == EdgeStep::Exact24_8) {
        return edgeStepBy(from, to, ONE_24_8, d.exact);
    } else {
        static_assert(Form == EdgeStep::Divided255, "x steps exactly or by the division");
        return _mm_cvtss_si32(_mm_set_ss(static_cast<float>(diff16(from, to)) / d.divisor));
    }
}

template <EdgeStep Form>
constexpr bool anyUses(EdgeStep x, const EdgeStep* a, int n) {
    bool used = x == Form;
    for (int k = 0; k < n; ++k) used = used || a[k] == Form;
    return used;
}

}  // namespace edge_walk_detail

// Rejects, sorts and sets up a triangle from its points and the raw
// attribute lanes of each vertex; false when it is rejected. The steps of a
// flat edge (dy = 0) are all 0.
template <int V, EdgeSteps<V> Forms>
SPINLAB_ALWAYS_INLINE inline bool setupTriangle(const ScreenPoint pts[3], const __m128i raw[3][V],
                                                TriangleSetup<V>& t) {
    using namespace edge_walk_detail;
    if (rejectTriangle(pts[0], pts[1], pts[2])) return false;
    const int16_t ys[3] = {pointY(pts[0]), pointY(pts[1]), pointY(pts[2])};
    int order[3];
    sortOrder(ys, order);
    TriVertex<V> v[3];
    for (int i = 0; i < 3; ++i) {
        const int o = order[i];
        v[i].x = pointX(pts[o]);
        v[i].y = ys[o];
        for (int k = 0; k < V; ++k) v[i].a[k] = raw[o][k];
        t.y[i] = ys[o];
    }
    for (int i = 0; i < 3; ++i) {
        // a 16-bit value times 65536 fits in 32 bits
        t.startX[i] = v[i].x * ONE_24_8;
        for (int k = 0; k < V; ++k) {
            t.startA[i][k] = _mm_slli_epi32(v[i].a[k], startShift(Forms.a[k]));
        }
    }
    constexpr bool exact = anyUses<EdgeStep::Exact24_8>(Forms.x, Forms.a, V) ||
                           anyUses<EdgeStep::Exact16_16>(Forms.x, Forms.a, V);
    constexpr bool estimate = anyUses<EdgeStep::Estimate255>(Forms.x, Forms.a, V);
    constexpr bool divided = anyUses<EdgeStep::Divided255>(Forms.x, Forms.a, V);
    for (int e = 0; e < 3; ++e) {
        const TriVertex<V>& from = v[EDGE_FROM[e]];
        const TriVertex<V>& to = v[EDGE_TO[e]];
        const int16_t dy = diff16(from.y, to.y);
        if (dy == 0) {
            t.stepX[e] = 0;
            for (int k = 0; k < V; ++k) t.stepA[e][k] = _mm_setzero_si128();
            continue;
        }
        EdgeDivisors d{};
        if constexpr (exact) d.exact = edgeReciprocal(dy);
        if constexpr (estimate) d.estimate = mapEdgeScale(dy);
        if constexpr (divided) {
            d.divisor = static_cast<float>(dy) / static_cast<float>(EDGE_STEP_SCALE);
        }
        t.stepX[e] = edgeStepX<Forms.x>(from.x, to.x, d);
        [&]<int... K>(std::integer_sequence<int, K...>) {
            ((t.stepA[e][K] = edgeStepLanes<Forms.a[K], Forms.used[K]>(from.a[K], to.a[K], d)),
             ...);
        }
        (std::make_integer_sequence<int, V>{});
    }
    return true;
}

// The vectors of a mode's edge steps that hold one value (lane 0), as bits.
template <int V>
constexpr uint32_t oneValueVectors(const EdgeSteps<V>& forms) {
    uint32_t bits = 0;
    for (int k = 0; k < V; ++k) bits |= forms.used[k] == 1 ? 1u << k : 0u;
    return bits;
}

// A side as the walk carries it down the rows: a vector in OneValue (bit k
// for vector k) rides as its lane 0 in a scalar register, which leaves the
// vector registers to the spans, and the span gets it back as a vector.
// The map modes, whose spans want every vector register, gain by it; the
// flat mode, whose depth is its only vector, loses, and keeps it a vector
// (the pipeline guide has the figures).
template <int V, uint32_t OneValue>
struct WalkSide {
    int32_t x24_8 = 0;
    __m128i a[V] = {};
    int32_t value[V] = {};

    static constexpr bool oneValue(int k) { return ((OneValue >> k) & 1) != 0; }
    SPINLAB_ALWAYS_INLINE inline explicit WalkSide(const Side<V>& side) : x24_8(side.x24_8) {
        for (int k = 0; k < V; ++k) {
            if (oneValue(k)) {
                value[k] = _mm_cvtsi128_si32(side.a[k]);
            } else {
                a[k] = side.a[k];
            }
        }
    }
    SPINLAB_ALWAYS_INLINE inline Side<V> side() const {
        Side<V> out;
        out.x24_8 = x24_8;
        for (int k = 0; k < V; ++k) out.a[k] = oneValue(k) ? _mm_cvtsi32_si128(value[k]) : a[k];
        return out;
    }
    SPINLAB_ALWAYS_INLINE inline void step(const WalkSide& by) {
        x24_8 = wrapAdd(x24_8, by.x24_8);
        for (int k = 0; k < V; ++k) {
            if (oneValue(k)) {
                value[k] = wrapAdd(value[k], by.value[k]);
            } else {
                a[k] = _mm_add_epi32(a[k], by.a[k]);
            }
        }
    }
    // rows repeated wrap-around additions are one wrap-around multiply-add.
    SPINLAB_ALWAYS_INLINE inline WalkSide advanced(const WalkSide& by, int32_t rows) const {
        WalkSide out = *this;
        out.x24_8 = wrapAdd(x24_8, wrapMul(by.x24_8, rows));
        for (int k = 0; k < V; ++k) {
            if (oneValue(k)) {
                out.value[k] = wrapAdd(value[k], wrapMul(by.value[k], rows));
            } else {
                out.a[k] = _mm_add_epi32(a[k], mulLanes(by.a[k], rows));
            }
        }
        return out;
    }
};

// Walks the rows of the triangle that lie in target.firstRow..endRow - 1:
// y0..y1-1 with side B on edge 0->1, then y1..y2-1 with side B restarted at
// vertex 1 on edge 1->2; side A runs along edge 0->2 throughout. Rows before
// the band are not stepped but jumped: start + rows * step is exactly what
// stepping gives, with wrap-around. span(y, sideA, sideB) draws one row.
// OneValue: the vectors that hold one value (oneValueVectors of the mode's
// edge steps), which the walk carries as scalars.
template <uint32_t OneValue = 0, int V, class Span>
SPINLAB_ALWAYS_INLINE inline void walkRows(const TriangleSetup<V>& t, const RenderTarget& target,
                                           Span&& span) {
    using Walk = WalkSide<V, OneValue>;
    // Side A carries on from the upper half into the lower one; rowA is the
    // row it stands at.
    Walk sideA(t.start(0));
    const Walk aStep(t.step(1));
    int32_t rowA = t.y[0];
#pragma GCC unroll 2
    for (int lower = 0; lower < 2; ++lower) {
        const int32_t top = t.y[lower];
        const int32_t bottom = t.y[lower + 1];
        const int32_t first = top < target.firstRow ? target.firstRow : top;
        const int32_t last = bottom > target.endRow ? target.endRow : bottom;
        if (first >= last) continue;
        const Walk bStep(t.step(lower ? 2 : 0));
        if (first != rowA) sideA = sideA.advanced(aStep, first - rowA);
        Walk sideB(t.start(lower));
        if (first != top) sideB = sideB.advanced(bStep, first - top);
        for (int32_t y = first; y < last; ++y) {
            span(static_cast<int16_t>(y), sideA.side(), sideB.side());
            sideA.step(aStep);
            sideB.step(bStep);
        }
        rowA = last;
    }
}
