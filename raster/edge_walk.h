// The shared triangle scheme: vertex sort, reject and the two-half edge walk.
// Each rasterizer supplies its own edge steps and span routine. Up to four
// attributes travel together in one vector of 32-bit lanes; every value is
// the same exact integer arithmetic lane by lane.
#pragma once

#include <cstdint>
#include <utility>

#include "raster/fixed_point.h"
#include "state/state.h"

// All three x negative (bit 31) or all three y negative (bit 15).
inline bool rejectTriangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2) {
    return ((p0 & p1 & p2) & 0x80008000u) != 0;
}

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
SPINLAB_ALWAYS_INLINE inline Side<V> advanceSide(const Side<V>& start, const Side<V>& step, int32_t rows) {
    // rows repeated wrap-around additions are one wrap-around multiply-add.
    Side<V> out;
    out.x24_8 = wrapAdd(start.x24_8, wrapMul(step.x24_8, rows));
    for (int k = 0; k < V; ++k) out.a[k] = _mm_add_epi32(start.a[k], mulLanes(step.a[k], rows));
    return out;
}

template <int V>
SPINLAB_ALWAYS_INLINE inline void stepSide(Side<V>& side, const Side<V>& step) {
    side.x24_8 = wrapAdd(side.x24_8, step.x24_8);
    for (int k = 0; k < V; ++k) side.a[k] = _mm_add_epi32(side.a[k], step.a[k]);
}

// x handed from side to span: floor(x / 256) as a signed 16-bit value.
inline int16_t spanX(int32_t x24_8) {
    return static_cast<int16_t>(x24_8 >> FRAC_BITS_24_8);
}

// The three edges in the order walkSides takes their steps: 0->1, 0->2, 1->2.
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
SPINLAB_ALWAYS_INLINE inline void walkSides(const int16_t y0, const int16_t y1, const int16_t y2,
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

// Side starts (each vertex value * 256) and edge steps of sorted vertices
// whose attributes are all interpolated in 24.8; a 16-bit value times 256
// fits easily.
template <int V>
SPINLAB_ALWAYS_INLINE inline void setupEdges24_8(const TriVertex<V> v[3], Side<V> start[3], Side<V> step[3]) {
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
SPINLAB_ALWAYS_INLINE inline bool sortedVertices(const ScreenPoint pts[3], const __m128i raw[3][V],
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
