// Span set-up and stepping: the clipped pixel range, the per-pixel steps,
// the lane ramps of a group of four and the walk over a span's groups.
#pragma once

#include <cstdint>

#include "raster/fixed_point.h"
#include "isa/simd.h"
#include "state/state.h"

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
SPINLAB_ALWAYS_INLINE inline bool setupSpan(int16_t xA, int16_t xB, SpanRange& r) {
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
SPINLAB_ALWAYS_INLINE inline SpanEnds<V> spanEnds(const SpanRange& r, const __m128i a[V], const __m128i b[V]) {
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
    const int64_t advance = (static_cast<int64_t>(clipped) * step) >> FRAC_BITS_24_8;
    return wrapMul(wrapAdd(cL, static_cast<int32_t>(advance)), ONE_24_8);
}

// Lane k = start + k * step, with wrap-around adds.
inline __m128i laneRamp(int32_t start, int32_t step) {
    return _mm_add_epi32(_mm_set1_epi32(start), stepRamp(step));
}

// The lanes of four attributes across a group: lanes[k] holds
// start[k] + j * step[k] in lane j (wrap-around adds).
SPINLAB_ALWAYS_INLINE inline void attributeLanes(__m128i start, __m128i step, __m128i lanes[4]) {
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
SPINLAB_ALWAYS_INLINE inline void attributeSteps(__m128i step, int32_t pixels, __m128i steps[4]) {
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

    SPINLAB_ALWAYS_INLINE inline AttributeLanes(__m128i start, __m128i stepPerPixel) : step(stepPerPixel) {
        attributeLanes(start, step, of);
        attributeSteps(step, 4, groupSteps);
    }
    // Four pixels on.
    SPINLAB_ALWAYS_INLINE inline void next() {
        for (int k = 0; k < COUNT; ++k) of[k] = _mm_add_epi32(of[k], groupSteps[k]);
    }
    // `pixels` pixels on (or back, when negative).
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) {
        __m128i steps[4];
        attributeSteps(step, pixels, steps);
        for (int k = 0; k < COUNT; ++k) of[k] = _mm_add_epi32(of[k], steps[k]);
    }
};

// Spans shorter than this are drawn pixel by pixel in the modes that gather
// from two maps, where a group costs more than two single pixels.
constexpr int SHORT_SPAN = 3;

// Visits the pixels 0..length-1 of a span (length >= 1) of a row that starts
// at xL, in groups of four: group(offset, inSpan) draws pixels offset to
// offset + 3 in the lanes that inSpan selects, next() moves the lanes four
// pixels on and shift(k) moves them k pixels (k may be negative).
//
// Every span ends with a group masked to its last one to four pixels; the
// blend rewrites the lanes past the end with what it read. Only where that
// group would run past pixel 799 does it move left, to end at the row's end;
// lanes it shares with the group before are drawn twice, which changes
// nothing: a pixel drawn there now holds exactly its new depth and one that
// failed still holds a depth not above it, so the strict test fails for both.
template <class Group, class Next, class Shift>
SPINLAB_ALWAYS_INLINE inline void forEachGroup(int32_t xL, int32_t length, Group&& group,
                                               Next&& next, Shift&& shift) {
    const __m128i all = _mm_set1_epi32(-1);
    int32_t offset = 0;
    for (; offset + 4 < length; offset += 4) {
        group(offset, all);
        next();
    }
    __m128i inSpan = _mm_cmpgt_epi32(_mm_set1_epi32(length - offset), laneIndex());
    if (xL + offset > SCREEN_WIDTH - 4) [[unlikely]] {
        const int32_t last = SCREEN_WIDTH - 4 - xL;
        shift(last - offset);
        // lanes of the pixels last + k that lie in 0..length-1
        const __m128i k = _mm_add_epi32(laneIndex(), _mm_set1_epi32(last));
        inSpan = _mm_andnot_si128(_mm_cmplt_epi32(k, _mm_setzero_si128()),
                                  _mm_cmplt_epi32(k, _mm_set1_epi32(length)));
        offset = last;
    }
    group(offset, inSpan);
}
