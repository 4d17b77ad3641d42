// The span scheme every triangle mode shares, written once: the span set-up
// (clipped pixel range, per-pixel steps, the values at the first drawn
// pixel), the lane ramps of a group of four, the walk over a span's groups,
// the depth test and write of a group, and drawSpan, which puts them
// together. A mode gives drawSpan only its lanes and its pixel work.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "isa/simd.h"
#include "raster/edge_walk.h"
#include "raster/fixed_point.h"
#include "raster/map_steps.h"
#include "state/state.h"

// A span's pixels xL..xR-1 of its row, with dx the unclipped length and
// clipped the pixels cut off at the left.
struct SpanRange {
    int32_t xL, xR;  // clipped to 0..width
    int32_t dx;      // unclipped xR - xL, 1..65535
    int32_t clipped;
    bool swapped;  // side B is the left end
};

// False when the span is empty or wholly left or right of a picture `width`
// pixels wide. The row itself is checked by the caller: the walk visits only
// rows of the picture.
SPINLAB_ALWAYS_INLINE inline bool setupRange(int16_t xA, int16_t xB, int32_t width, SpanRange& r) {
    if (xA == xB) return false;
    r.swapped = xA > xB;
    const int32_t xL = xA < xB ? xA : xB;
    const int32_t xR = xA < xB ? xB : xA;
    if (xL >= width || xR <= 0) return false;
    r.dx = xR - xL;
    r.xL = xL;
    r.xR = xR;
    r.clipped = 0;
    if (xL < 0 || xR > width) [[unlikely]] {
        r.clipped = xL < 0 ? -xL : 0;
        r.xL = xL < 0 ? 0 : xL;
        r.xR = xR > width ? width : xR;
    }
    return true;
}

// How an attribute vector is stepped across a span of length dx, from the
// difference d of its right and left ends:
enum class SpanStep : uint8_t {
    Exact,    // trunc(d / dx), exactly
    Rounded,  // round(d / dx) in single precision; a quotient beyond int32
              // (only from wrapped ends) gives INT32_MIN
};
// A mode's span steps: one form per attribute vector, and how many lanes of
// each hold a value (the others are 0 throughout).
template <int V>
struct SpanSteps {
    SpanStep a[V];
    uint8_t used[V];
};

// A span after its set-up: its pixels, and each attribute vector's value at
// the first drawn pixel (exactly `clipped` steps in) and per-pixel step.
template <int V>
struct SpanLanes {
    SpanRange range;
    __m128i start[V], step[V];
};

// The value at the first drawn pixel: exactly `clipped` steps on from the
// left end, with wrap-around.
struct ExactClip {
    SPINLAB_ALWAYS_INLINE inline __m128i operator()(int, __m128i left, __m128i step,
                                                    int32_t clipped) const {
        return _mm_add_epi32(left, mulLanes(step, clipped));
    }
};

// The span between two sides of the walk (either order) in a picture
// `width` pixels wide; false when it draws nothing. clip(k, left, step,
// clipped) gives vector k's value at the first drawn pixel of a span cut at
// the left edge.
template <int V, SpanSteps<V> Forms, class Clip = ExactClip>
SPINLAB_ALWAYS_INLINE inline bool setupSpan(const Side<V>& a, const Side<V>& b, int32_t width,
                                            SpanLanes<V>& s, Clip&& clip = {}) {
    if (!setupRange(spanX(a.x24_8), spanX(b.x24_8), width, s.range)) return false;
    // All ones when side B is the left end, as a mask rather than a bool so
    // that the ends are selected without a branch the side order would
    // mispredict at every new triangle.
    const __m128i swapped = _mm_set1_epi32(-static_cast<int32_t>(s.range.swapped));
    const Reciprocal dx = lengthReciprocal(s.range.dx);
    [&]<int... K>(std::integer_sequence<int, K...>) {
        (
            [&] {
                if constexpr (Forms.used[K] == 1 && Forms.a[K] == SpanStep::Exact &&
                              std::is_same_v<std::decay_t<Clip>, ExactClip>) {
                    // One value, in scalar registers: a clip costs no branch.
                    const int32_t valueA = _mm_cvtsi128_si32(a.a[K]),
                                  valueB = _mm_cvtsi128_si32(b.a[K]);
                    // The ends swapped by the mask too: written as a select,
                    // GCC makes this a branch, which the side order
                    // mispredicts (the pipeline guide has the figures).
                    const int32_t flip = (valueA ^ valueB) & -static_cast<int32_t>(s.range.swapped);
                    const int32_t left = valueA ^ flip, right = valueB ^ flip;
                    const int32_t step = divideBy(wrapSub(right, left), dx);
                    s.step[K] = _mm_cvtsi32_si128(step);
                    s.start[K] = _mm_cvtsi32_si128(wrapAdd(left, wrapMul(step, s.range.clipped)));
                    return;
                }
                const __m128i left = selectLanes(swapped, a.a[K], b.a[K]);
                const __m128i right = selectLanes(swapped, b.a[K], a.a[K]);
                if constexpr (Forms.a[K] == SpanStep::Exact) {
                    s.step[K] = divideUsedLanes<Forms.used[K]>(_mm_sub_epi32(right, left), dx);
                } else {
                    s.step[K] = spanStepsRounded(left, right, s.range.dx);
                }
                s.start[K] = left;
                if (s.range.clipped != 0) [[unlikely]] {
                    s.start[K] = clip(K, left, s.step[K], s.range.clipped);
                }
            }(),
            ...);
    }
    (std::make_integer_sequence<int, V>{});
    return true;
}

// Lane k = start + k * step, with wrap-around adds.
inline __m128i laneRamp(int32_t start, int32_t step) {
    return _mm_add_epi32(_mm_set1_epi32(start), stepRamp(step));
}

// The lanes of up to four attributes (the first COUNT of one vector) across
// a group of four pixels: of[k] holds attribute k of pixel offset + j in lane
// j; all adds wrap.
template <int COUNT>
struct AttributeLanes {
    __m128i of[4], groupSteps[4];
    __m128i step;

    SPINLAB_ALWAYS_INLINE inline AttributeLanes(__m128i start, __m128i stepPerPixel)
        : step(stepPerPixel) {
        const __m128i p1 = _mm_add_epi32(start, step);
        const __m128i p2 = _mm_add_epi32(p1, step);
        const __m128i p3 = _mm_add_epi32(p2, step);
        // transpose: pixel j's attributes become lane j of each attribute
        const __m128i t0 = _mm_unpacklo_epi32(start, p1);
        const __m128i t1 = _mm_unpacklo_epi32(p2, p3);
        const __m128i t2 = _mm_unpackhi_epi32(start, p1);
        const __m128i t3 = _mm_unpackhi_epi32(p2, p3);
        of[0] = _mm_unpacklo_epi64(t0, t1);
        of[1] = _mm_unpackhi_epi64(t0, t1);
        of[2] = _mm_unpacklo_epi64(t2, t3);
        of[3] = _mm_unpackhi_epi64(t2, t3);
        spreadSteps(4, groupSteps);
    }
    // Four pixels on.
    SPINLAB_ALWAYS_INLINE inline void next() {
        for (int k = 0; k < COUNT; ++k) of[k] = _mm_add_epi32(of[k], groupSteps[k]);
    }
    // `pixels` pixels on (or back, when negative).
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) {
        __m128i steps[4];
        spreadSteps(pixels, steps);
        for (int k = 0; k < COUNT; ++k) of[k] = _mm_add_epi32(of[k], steps[k]);
    }

  private:
    // Each attribute's step times `pixels` in all four lanes of steps[k].
    SPINLAB_ALWAYS_INLINE inline void spreadSteps(int32_t pixels, __m128i steps[4]) const {
        const __m128i times = pixels == 4 ? _mm_slli_epi32(step, 2) : mulLanes(step, pixels);
        steps[0] = _mm_shuffle_epi32(times, _MM_SHUFFLE(0, 0, 0, 0));
        steps[1] = _mm_shuffle_epi32(times, _MM_SHUFFLE(1, 1, 1, 1));
        steps[2] = _mm_shuffle_epi32(times, _MM_SHUFFLE(2, 2, 2, 2));
        steps[3] = _mm_shuffle_epi32(times, _MM_SHUFFLE(3, 3, 3, 3));
    }
};

// One value (lane 0 of a vector) across a group of four pixels: lane j holds
// it at pixel offset + j; all adds wrap.
struct ValueLanes {
    __m128i of, groupStep;
    int32_t step;

    SPINLAB_ALWAYS_INLINE inline ValueLanes(int32_t start, int32_t stepPerPixel)
        : of(laneRamp(start, stepPerPixel)),
          groupStep(_mm_set1_epi32(wrapMul(stepPerPixel, 4))),
          step(stepPerPixel) {}
    // From lane 0 of a span's start and step.
    SPINLAB_ALWAYS_INLINE inline ValueLanes(__m128i start, __m128i stepPerPixel)
        : ValueLanes(lane<0>(start), lane<0>(stepPerPixel)) {}
    SPINLAB_ALWAYS_INLINE inline void next() { of = _mm_add_epi32(of, groupStep); }
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) {
        of = _mm_add_epi32(of, _mm_set1_epi32(wrapMul(step, pixels)));
    }
};

// The first drawn pixel of a span in the target's buffers, and the width of
// its row.
struct SpanPixels {
    uint32_t* color;
    int32_t* depth;
    int32_t length;
    int32_t rowWidth;
};
inline SpanPixels spanPixels(const RenderTarget& target, int16_t y, const SpanRange& r) {
    // rows and pitch below 2^13 each: the offset fits in 32 bits
    const int32_t first = y * target.pitch + r.xL;
    return {target.color + first, target.depth + first, r.xR - r.xL, target.width};
}

// The depth test of a group of four pixels: the depths they hold, and the
// lanes of the span whose new depth is strictly less (nearer).
struct GroupTest {
    __m128i stored, nearer;
    int bits;  // the lane bits of `nearer`
};
SPINLAB_ALWAYS_INLINE inline GroupTest testGroup(const int32_t* depthAt, __m128i depth,
                                                 __m128i inSpan) {
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt));
    const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, depth), inSpan);
    return {stored, nearer, laneBits(nearer)};
}

// How a group's depth lanes are written back:
enum class DepthWrite : uint8_t {
    Tested,    // blended with the depths the test read, kept in a register
    Reloaded,  // blended with the depths read again, which frees the register
               // while the colours are made (mode 3, whose bump step wants
               // every register it can get)
};

// Writes colour and depth of the nearer lanes; the other lanes are written
// back as they were read. Both are blended and stored whatever the mask,
// which is cheaper than a store of only the selected bytes (maskmovdqu
// bypasses the cache) and than a branch the depth test would mispredict.
template <DepthWrite Depths = DepthWrite::Tested>
SPINLAB_ALWAYS_INLINE inline void writeGroup(uint32_t* colorAt, int32_t* depthAt, __m128i color,
                                             __m128i depth, const GroupTest& t) {
    maskedWrite(colorAt, color, t.nearer);
    if constexpr (Depths == DepthWrite::Tested) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depthAt),
                         selectLanes(t.nearer, t.stored, depth));
    } else {
        maskedWrite(depthAt, depth, t.nearer);
    }
}

// A group of four pixels at offset in the span: the depth test, then, if any
// lane passes, color(test) gives the four pixels' colours (reading no map
// for a group that draws nothing) and the nearer lanes are written.
template <DepthWrite Depths = DepthWrite::Tested, class Color>
SPINLAB_ALWAYS_INLINE inline void drawGroup(const SpanPixels& p, int32_t offset, __m128i depth,
                                            __m128i inSpan, Color&& color) {
    const GroupTest t = testGroup(p.depth + offset, depth, inSpan);
    if (t.bits == 0) return;
    writeGroup<Depths>(p.color + offset, p.depth + offset, color(t), depth, t);
}

// Visits the pixels 0..length-1 of a span (length >= 1) that starts at xL of
// a row `width` pixels wide (at least 4), in groups of four: group(offset, inSpan) draws pixels
// offset to offset + 3 in the lanes that inSpan selects, next() moves the lanes four pixels on and
// shift(k) moves them k pixels (k may be negative).
//
// Every span ends with a group masked to its last one to four pixels; the
// blend rewrites the lanes past the end with what it read. Only where that
// group would run past the row's last pixel does it move left, to end there;
// lanes it shares with the group before are drawn twice, which changes
// nothing: a pixel drawn there now holds exactly its new depth and one that
// failed still holds a depth not above it, so the strict test fails for both.
template <class Group, class Next, class Shift>
SPINLAB_ALWAYS_INLINE inline void forEachGroup(int32_t xL, int32_t length, int32_t width,
                                               Group&& group, Next&& next, Shift&& shift) {
    const __m128i all = _mm_set1_epi32(-1);
    int32_t offset = 0;
    for (; offset + 4 < length; offset += 4) {
        group(offset, all);
        next();
    }
    __m128i inSpan = _mm_cmpgt_epi32(_mm_set1_epi32(length - offset), laneIndex());
    if (xL + offset > width - 4) [[unlikely]] {
        const int32_t last = width - 4 - xL;
        shift(last - offset);
        // lanes of the pixels last + k that lie in 0..length-1
        const __m128i k = _mm_add_epi32(laneIndex(), _mm_set1_epi32(last));
        inSpan = _mm_andnot_si128(_mm_cmplt_epi32(k, _mm_setzero_si128()),
                                  _mm_cmplt_epi32(k, _mm_set1_epi32(length)));
        offset = last;
    }
    group(offset, inSpan);
}

// Spans shorter than this are drawn pixel by pixel by the modes whose work
// gives a pixel alone (the modes that gather from two maps), where a group
// costs more than two single pixels.
constexpr int SHORT_SPAN = 3;

// A short span pixel by pixel, for modes whose span holds four map
// coordinates (vector 0) and the depth (lane 0 of vector 1): pixel i's
// values are start + i * step, and color(coords) gives its colour when its
// depth is nearer.
template <class Color>
SPINLAB_ALWAYS_INLINE inline void drawPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                             Color&& color) {
    const int32_t depth24_8 = lane<0>(s.start[1]), depthStep = lane<0>(s.step[1]);
    for (int32_t i = 0; i < p.length; ++i) {
        const int32_t z24_8 = wrapAdd(depth24_8, wrapMul(depthStep, i));
        if (z24_8 < p.depth[i]) {
            p.color[i] = color(_mm_add_epi32(s.start[0], mulLanes(s.step[0], i)));
            p.depth[i] = z24_8;
        }
    }
}

// The lanes of a span across a group of four pixels: one set for each
// attribute vector, First for vector 0 and Second for vector 1, each made
// from the vector's value at the first drawn pixel and its step (an
// AttributeLanes<n> of its first n lanes, or a ValueLanes of lane 0).
template <class First, class Second = void>
struct GroupLanes {
    First first;
    Second second;

    SPINLAB_ALWAYS_INLINE inline explicit GroupLanes(const SpanLanes<2>& s)
        : first(s.start[0], s.step[0]), second(s.start[1], s.step[1]) {}
    SPINLAB_ALWAYS_INLINE inline void next() {
        first.next();
        second.next();
    }
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) {
        first.shift(pixels);
        second.shift(pixels);
    }
};
template <class First>
struct GroupLanes<First, void> {
    First first;

    SPINLAB_ALWAYS_INLINE inline explicit GroupLanes(const SpanLanes<1>& s)
        : first(s.start[0], s.step[0]) {}
    SPINLAB_ALWAYS_INLINE inline void next() { first.next(); }
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) { first.shift(pixels); }
};

// What a mode's pixel work gives drawSpan:
//   Lanes                       its GroupLanes
//   depth(lanes)                the group's depth lanes
//   color(lanes, test, inSpan)  the group's four colours, once a lane passed
// and where it wants them:
//   Clip       how a span cut at the left edge starts (ExactClip otherwise)
//   DEPTHS     how the depths are written back (DepthWrite::Tested otherwise)
//   EVERY_GROUP  true to write every group whatever its test (one colour for
//              all: a write of what was read is cheaper than a branch the
//              test would mispredict)
//   pixel(at)  one pixel's colour from vector 0 at it, for the works whose
//              span holds four map coordinates and the depth (drawPixels):
//              spans shorter than SHORT_SPAN are then drawn pixel by pixel
// A work whose pixels depend on the span's ends instead gives
// pixels(p, s, a, b), which drawSpan calls in place of drawGroups.
namespace span_detail {

template <class Work>
struct ClipOf {
    using type = ExactClip;
};
template <class Work>
requires requires {
    typename Work::Clip;
}
struct ClipOf<Work> {
    using type = typename Work::Clip;
};

template <class Work>
constexpr DepthWrite depthsOf() {
    if constexpr (requires { Work::DEPTHS; }) {
        return Work::DEPTHS;
    } else {
        return DepthWrite::Tested;
    }
}

template <class Work>
constexpr bool everyGroup() {
    if constexpr (requires { Work::EVERY_GROUP; }) {
        return Work::EVERY_GROUP;
    } else {
        return false;
    }
}

}  // namespace span_detail

// The groups of a set-up span, drawn with the work's lanes and colours.
template <int V, class Work>
SPINLAB_ALWAYS_INLINE inline void drawGroups(const SpanPixels& p, const SpanLanes<V>& s,
                                             const Work& work) {
    if constexpr (requires(__m128i at) { work.pixel(at); }) {
        if (p.length < SHORT_SPAN) {
            drawPixels(p, s, [&](__m128i at) SPINLAB_ALWAYS_INLINE { return work.pixel(at); });
            return;
        }
    }
    typename Work::Lanes lanes(s);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            const __m128i depth = Work::depth(lanes);
            if constexpr (span_detail::everyGroup<Work>()) {
                const GroupTest t = testGroup(p.depth + offset, depth, inSpan);
                writeGroup(p.color + offset, p.depth + offset, work.color(lanes, t, inSpan), depth,
                           t);
            } else {
                drawGroup<span_detail::depthsOf<Work>()>(
                    p, offset, depth, inSpan, [&](const GroupTest& t) SPINLAB_ALWAYS_INLINE {
                        return work.color(lanes, t, inSpan);
                    });
            }
        },
        [&] SPINLAB_ALWAYS_INLINE { lanes.next(); },
        [&](int32_t pixels) SPINLAB_ALWAYS_INLINE { lanes.shift(pixels); });
}

// The one span routine: the span of row y between two sides of the walk
// (either order), stepped in the mode's Forms, its pixels drawn by the work.
template <int V, SpanSteps<V> Forms, class Work>
SPINLAB_ALWAYS_INLINE inline void drawSpan(const RenderTarget& target, int16_t y, const Side<V>& a,
                                           const Side<V>& b, const Work& work) {
    SpanLanes<V> s;
    if (!setupSpan<V, Forms>(a, b, target.width, s, typename span_detail::ClipOf<Work>::type{})) {
        return;
    }
    const SpanPixels p = spanPixels(target, y, s.range);
    if constexpr (requires { work.pixels(p, s, a, b); }) {
        work.pixels(p, s, a, b);
    } else {
        drawGroups(p, s, work);
    }
}
