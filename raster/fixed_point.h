// Fixed-point arithmetic of the rasterizers: the formats, wrap-around 32-bit
// operations, truncating steps and exact division through a reciprocal.
#pragma once

#include <bit>
#include <cstdint>

#include "isa/simd.h"

// The span and walk bodies are written once and inlined into their triangle
// routine; an out-of-line call would pass every lane vector through memory.
// The one spelling for functions (with `inline`) and lambdas alike.
#define SPINLAB_ALWAYS_INLINE __attribute__((always_inline))

// Fixed-point formats: 24.8 is the value times 256, 16.16 the value times 65536.
constexpr int FRAC_BITS_24_8 = 8;
constexpr int32_t ONE_24_8 = 1 << FRAC_BITS_24_8;
constexpr int FRAC_BITS_16_16 = 16;
constexpr int32_t ONE_16_16 = 1 << FRAC_BITS_16_16;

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
    return divTrunc(static_cast<int32_t>(diff16(ai, aj)) * ONE_24_8, dy);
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

// The same for the first Used lanes of a, whose other lanes are 0 (and stay
// 0): one or two lanes need no second conversion.
template <int Used>
inline __m128i divideUsedLanes(__m128i a, Reciprocal d) {
    static_assert(Used >= 1 && Used <= 4);
    if constexpr (Used == 1) {
        return _mm_cvtsi32_si128(divideBy(_mm_cvtsi128_si32(a), d));
    } else if constexpr (Used == 2) {
        return _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(a), _mm_set1_pd(d.value)));
    } else {
        return divideLanes(a, d);
    }
}

// (aj - ai) * one / dy with the 16-bit difference, through the edge's
// reciprocal. A 16-bit difference times 65536 still fits in 32 bits.
inline int32_t edgeStepBy(int32_t ai, int32_t aj, int32_t one, Reciprocal dy) {
    return divideBy(static_cast<int32_t>(diff16(ai, aj)) * one, dy);
}

// Lane k of a vector as a scalar.
template <int K>
inline int32_t lane(__m128i v) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(K, K, K, K)));
}
