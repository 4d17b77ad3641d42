// Shared triangle scheme: vertex sort, reject, truncating fixed-point steps
// and the two-half edge walk. Each rasterizer supplies its own edge steps and
// span routine; everything here is exact integer arithmetic.
#pragma once

#include <cstdint>

#include "state/state.h"

inline int16_t pointX(ScreenPoint p) { return static_cast<int16_t>(p >> 16); }
inline int16_t pointY(ScreenPoint p) { return static_cast<int16_t>(p & 0xFFFF); }

// All three x negative (bit 31) or all three y negative (bit 15).
inline bool rejectTriangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2) {
    return ((p0 & p1 & p2) & 0x80008000u) != 0;
}

// Signed 16-bit difference b - a; wraps once a projection has overflowed.
inline int16_t diff16(int32_t a, int32_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)));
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

// A vertex as the rasterizers sort it: screen position and N raw 16-bit
// attribute values (colours, coordinates, screenZ).
template <int N>
struct TriVertex {
    ScreenPoint point;
    int16_t x, y;
    int32_t a[N];
};

// Bubble sort by y, restarting after every exchange of vertices 1 and 2;
// strict comparisons keep equal-y vertices in their order.
template <int N>
inline void sortByY(TriVertex<N> v[3]) {
    for (;;) {
        if (v[0].y > v[1].y) {
            const TriVertex<N> t = v[0];
            v[0] = v[1];
            v[1] = t;
        }
        if (v[1].y > v[2].y) {
            const TriVertex<N> t = v[1];
            v[1] = v[2];
            v[2] = t;
            continue;
        }
        return;
    }
}

// One side of the walk, or one edge's steps: x in 24.8 and N attributes in
// the rasterizer's own fixed-point formats.
template <int N>
struct EdgeValues {
    int32_t x;
    int32_t a[N];
};

template <int N>
inline EdgeValues<N> advance(const EdgeValues<N>& start, const EdgeValues<N>& step, int32_t rows) {
    // rows repeated wrap-around additions are one wrap-around multiply-add.
    EdgeValues<N> out;
    out.x = wrapAdd(start.x, wrapMul(step.x, rows));
    for (int k = 0; k < N; ++k) out.a[k] = wrapAdd(start.a[k], wrapMul(step.a[k], rows));
    return out;
}

template <int N>
inline void addStep(EdgeValues<N>& side, const EdgeValues<N>& step) {
    side.x = wrapAdd(side.x, step.x);
    for (int k = 0; k < N; ++k) side.a[k] = wrapAdd(side.a[k], step.a[k]);
}

// x handed from side to span: floor(x / 256) as a signed 16-bit value.
inline int16_t spanX(int32_t x24_8) { return static_cast<int16_t>(x24_8 >> 8); }

// Walks rows y0..y1-1 (side B on edge 0->1) and y1..y2-1 (side B restarted at
// vertex 1, on edge 1->2); side A runs along edge 0->2 throughout. Rows
// outside the screen are skipped, not stepped: the spans would discard them,
// and the sides at the first visible row are exactly what stepping gives.
// start[i] is vertex i's values; step[0], step[1], step[2] are the steps of
// edges 0->1, 0->2 and 1->2. span(y, sideA, sideB) draws one row.
template <int N, class Span>
inline void walkTriangle(const int16_t y0, const int16_t y1, const int16_t y2,
                         const EdgeValues<N> start[3], const EdgeValues<N> step[3], Span&& span) {
    auto half = [&](int32_t top, int32_t bottom, const EdgeValues<N>& bStart,
                    const EdgeValues<N>& bStep) {
        const int32_t first = top < 0 ? 0 : top;
        const int32_t last = bottom > SCREEN_HEIGHT ? SCREEN_HEIGHT : bottom;
        if (first >= last) return;
        EdgeValues<N> sideA = advance(start[0], step[1], first - y0);
        EdgeValues<N> sideB = advance(bStart, bStep, first - top);
        for (int32_t y = first; y < last; ++y) {
            span(static_cast<int16_t>(y), sideA, sideB);
            addStep(sideA, step[1]);
            addStep(sideB, bStep);
        }
    };
    half(y0, y1, start[0], step[0]);
    half(y1, y2, start[1], step[2]);
}

// A span after the steps of the span routine: pixels xL..xR-1 of row y, with
// dx the unclipped length and clipped the pixels cut off at the left.
struct SpanRange {
    int32_t xL, xR;  // clipped to 0..800
    int32_t dx;      // unclipped xR - xL, 1..65535
    int32_t clipped;
    bool swapped;    // side B is the left end
};

// False when the row is off screen, empty, or wholly left or right of it.
inline bool setupSpan(int16_t y, int16_t xA, int16_t xB, SpanRange& r) {
    if (y < 0 || y >= SCREEN_HEIGHT || xA == xB) return false;
    r.swapped = xA > xB;
    int32_t xL = r.swapped ? xB : xA;
    int32_t xR = r.swapped ? xA : xB;
    if (xL >= SCREEN_WIDTH || xR <= 0) return false;
    r.dx = xR - xL;
    r.clipped = xL < 0 ? -xL : 0;
    r.xL = xL < 0 ? 0 : xL;
    r.xR = xR > SCREEN_WIDTH ? SCREEN_WIDTH : xR;
    return true;
}

// Per-pixel step of an attribute handed over in fixed point: (aR - aL) / dx.
inline int32_t spanStepFixed(int32_t aL, int32_t aR, int32_t dx) {
    return divTrunc(wrapSub(aR, aL), dx);
}
// Its value at the first drawn pixel: exactly clipped steps further.
inline int32_t clipFixed(int32_t aL, int32_t step, int32_t clipped) {
    return wrapAdd(aL, wrapMul(step, clipped));
}
// Per-pixel step of an attribute handed over as an integer: (cR - cL) * 256 / dx.
inline int32_t spanStepInteger(int32_t cL, int32_t cR, int32_t dx) {
    return divTrunc(wrapMul(wrapSub(cR, cL), 256), dx);
}
// An integer attribute grows by floor(clipped * step / 256) and stays whole;
// the start value is then that integer in 24.8. The product is formed in 64
// bits, where it cannot overflow.
inline int32_t clipInteger24_8(int32_t cL, int32_t step, int32_t clipped) {
    const int64_t advance = (static_cast<int64_t>(clipped) * step) >> 8;
    return wrapMul(wrapAdd(cL, static_cast<int32_t>(advance)), 256);
}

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

// The three edges in the order walkTriangle takes their steps: 0->1, 0->2, 1->2.
constexpr int EDGE_FROM[3] = {0, 0, 1};
constexpr int EDGE_TO[3] = {1, 2, 2};

// (aj - ai) * 65536 / dy with the 16-bit difference; 0 for a flat edge. The
// product of a 16-bit difference and 65536 still fits in 32 bits.
inline int32_t edgeStep16_16(int32_t ai, int32_t aj, int16_t dy) {
    if (dy == 0) return 0;
    return divTrunc(static_cast<int32_t>(diff16(ai, aj)) * ONE_16_16, dy);
}

// Texel index of 24.8 coordinates: ((v >> 8) * 512 + (u >> 8)) & MAP_INDEX_MASK.
// Wrap-around intended: whatever the coordinates, the index lies in the map.
inline uint32_t mapIndex(int32_t u24_8, int32_t v24_8) {
    const uint32_t row = static_cast<uint32_t>(v24_8 >> FRAC_BITS_24_8);
    const uint32_t column = static_cast<uint32_t>(u24_8 >> FRAC_BITS_24_8);
    return ((row << MAP_ROW_SHIFT) + column) & MAP_INDEX_MASK;
}

// Side start values (each vertex value * 256) and edge steps of sorted
// vertices whose attributes are all interpolated in 24.8; a 16-bit value
// times 256 fits easily.
template <int N>
inline void setupEdges24_8(const TriVertex<N> v[3], EdgeValues<N> start[3], EdgeValues<N> step[3]) {
    for (int i = 0; i < 3; ++i) {
        start[i].x = v[i].x * ONE_24_8;
        for (int k = 0; k < N; ++k) start[i].a[k] = v[i].a[k] * ONE_24_8;
    }
    for (int e = 0; e < 3; ++e) {
        const TriVertex<N>& from = v[EDGE_FROM[e]];
        const TriVertex<N>& to = v[EDGE_TO[e]];
        const int16_t dy = diff16(from.y, to.y);
        step[e].x = edgeStep24_8(from.x, to.x, dy);
        for (int k = 0; k < N; ++k) step[e].a[k] = edgeStep24_8(from.a[k], to.a[k], dy);
    }
}
