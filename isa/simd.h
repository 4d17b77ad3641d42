// The one file of the renderer that knows the instruction set. SPINLAB_SSE41
// is derived from __SSE4_1__ below and tested nowhere else; <smmintrin.h> is
// included only here. Each operation whose SSE4.1 and SSE2 forms differ is one
// helper holding both, the SSE2 form naming the instruction it stands in for.
// Off x86 (ARM64, WebAssembly) the portable build takes the SSE4.1 forms
// through SIMDe, with x86's results kept where SIMDe's differ.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SPINLAB_PORTABLE 0
#if defined(__SSE4_1__)
#include <smmintrin.h>
#define SPINLAB_SSE41 1
constexpr const char* INSTRUCTION_SET_NAME = "sse4.1";
#else
#define SPINLAB_SSE41 0
constexpr const char* INSTRUCTION_SET_NAME = "sse2";
#endif
#else
// SIMDe under the intrinsics' own names: NEON on ARM64, WebAssembly SIMD
// with -msimd128, plain C elsewhere.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse4.1.h>

#include <cmath>
#define SPINLAB_PORTABLE 1
#define SPINLAB_SSE41 1
constexpr const char* INSTRUCTION_SET_NAME = "portable";

// ---- x86 edge values --------------------------------------------------------
// The arithmetic relies on the x86 results of a few conversions where SIMDe's
// portable forms differ: SIMDe rounds halves of doubles away from zero
// (2.5 -> 3, x86: 2) and gives INT32_MIN for doubles near 2^31 that fit
// (2147483647 -> INT32_MIN, x86: 2147483647). These forms keep x86's: round
// to nearest, ties to even, by the default rounding mode; anything that does
// not fit in int32, and NaN, gives INT32_MIN. The float conversions and the
// saturating packs of SIMDe already match x86 (tests/simd_edge_test.cpp).

constexpr double INT32_LOWEST = -2147483648.0;  // -2^31
constexpr double INT32_BEYOND = 2147483648.0;   // 2^31, the first value past int32

// cvtsd2si: nearest, ties to even.
inline int32_t x86RoundToInt32(double value) {
    const double rounded = std::nearbyint(value);
    // NaN fails both comparisons.
    if (rounded >= INT32_LOWEST && rounded < INT32_BEYOND) return static_cast<int32_t>(rounded);
    return INT32_MIN;
}

// cvttsd2si: toward zero.
inline int32_t x86TruncateToInt32(double value) {
    if (value > INT32_LOWEST - 1.0 && value < INT32_BEYOND) return static_cast<int32_t>(value);
    return INT32_MIN;
}

#if defined(__wasm_simd128__)
// The packed forms in WebAssembly SIMD, where the scalar ones would each
// guard a trapping conversion: round (or not), convert with saturation,
// then put INT32_MIN in the lanes that did not fit. The two 64-bit lane
// masks become the low two 32-bit lanes; the upper two keep their zero.
inline __m128i wasmDoublesToInt32(v128_t value) {
    const v128_t fits = wasm_v128_and(wasm_f64x2_ge(value, wasm_f64x2_splat(INT32_LOWEST)),
                                      wasm_f64x2_lt(value, wasm_f64x2_splat(INT32_BEYOND)));
    const v128_t fits32 = wasm_i32x4_shuffle(fits, wasm_i32x4_splat(-1), 0, 2, 4, 4);
    return simde__m128i_from_wasm_v128(wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(value),
                                                           wasm_i32x4_splat(INT32_MIN), fits32));
}
inline __m128i x86Cvtpd2dq(__m128d a) {
    return wasmDoublesToInt32(wasm_f64x2_nearest(simde__m128d_to_wasm_v128(a)));
}
inline __m128i x86Cvttpd2dq(__m128d a) {
    // Truncation fits down to -2^31 - 1 (exclusive): truncate first, then test.
    return wasmDoublesToInt32(wasm_f64x2_trunc(simde__m128d_to_wasm_v128(a)));
}
// The scalar forms: the saturating conversion (-mnontrapping-fptoint) gives
// INT32_MIN below the range already; above it, and for NaN, the one compare
// fails.
inline int32_t x86Cvttsd2si(__m128d a) {
    const double value = _mm_cvtsd_f64(a);
    return value < INT32_BEYOND ? __builtin_wasm_trunc_saturate_s_i32_f64(value) : INT32_MIN;
}
inline int32_t x86Cvtsd2si(__m128d a) {
    const double rounded = __builtin_nearbyint(_mm_cvtsd_f64(a));
    return rounded < INT32_BEYOND ? __builtin_wasm_trunc_saturate_s_i32_f64(rounded) : INT32_MIN;
}
#else
inline int32_t x86Cvtsd2si(__m128d a) {
    return x86RoundToInt32(_mm_cvtsd_f64(a));
}
inline int32_t x86Cvttsd2si(__m128d a) {
    return x86TruncateToInt32(_mm_cvtsd_f64(a));
}
// The packed forms convert the two lanes and zero the upper two.
inline __m128i x86Cvtpd2dq(__m128d a) {
    return _mm_setr_epi32(x86RoundToInt32(_mm_cvtsd_f64(a)),
                          x86RoundToInt32(_mm_cvtsd_f64(_mm_unpackhi_pd(a, a))), 0, 0);
}
inline __m128i x86Cvttpd2dq(__m128d a) {
    return _mm_setr_epi32(x86TruncateToInt32(_mm_cvtsd_f64(a)),
                          x86TruncateToInt32(_mm_cvtsd_f64(_mm_unpackhi_pd(a, a))), 0, 0);
}
#endif

#undef _mm_cvtsd_si32
#define _mm_cvtsd_si32(a) x86Cvtsd2si(a)
#undef _mm_cvttsd_si32
#define _mm_cvttsd_si32(a) x86Cvttsd2si(a)
#undef _mm_cvtpd_epi32
#define _mm_cvtpd_epi32(a) x86Cvtpd2dq(a)
#undef _mm_cvttpd_epi32
#define _mm_cvttpd_epi32(a) x86Cvttpd2dq(a)

// ---- WebAssembly speed ------------------------------------------------------
#if defined(__wasm_simd128__)
// SIMDe 0.7.4 has no WebAssembly form of pshufb: its byte-by-byte loop through
// memory made the Gouraud modes seven times slower in node. i8x16.swizzle
// gives 0 for an index past 15, as pshufb does for one with its high bit
// set; the mask keeps every other index in 0..15.
inline __m128i wasmShuffleBytes(__m128i a, __m128i index) {
    return simde__m128i_from_wasm_v128(wasm_i8x16_swizzle(
        simde__m128i_to_wasm_v128(a),
        wasm_v128_and(simde__m128i_to_wasm_v128(index), wasm_i8x16_splat(0x8F))));
}
#undef _mm_shuffle_epi8
#define _mm_shuffle_epi8(a, index) wasmShuffleBytes(a, index)

// pmulhuw, for which SIMDe has a lane loop through memory too: the 32-bit
// products of the low and the high four lanes, their upper halves picked.
inline __m128i wasmMulhiEpu16(__m128i a, __m128i b) {
    const v128_t x = simde__m128i_to_wasm_v128(a), y = simde__m128i_to_wasm_v128(b);
    const v128_t low = wasm_u32x4_extmul_low_u16x8(x, y);
    const v128_t high = wasm_u32x4_extmul_high_u16x8(x, y);
    return simde__m128i_from_wasm_v128(wasm_i16x8_shuffle(low, high, 1, 3, 5, 7, 9, 11, 13, 15));
}
#undef _mm_mulhi_epu16
#define _mm_mulhi_epu16(a, b) wasmMulhiEpu16(a, b)

// cvtps2dq and cvtss2si, which SIMDe rounds twice, the second time through a
// call of roundf: nearest, ties to even, in one instruction; lanes outside
// int32 (and NaN) to INT32_MIN, as on x86, where the saturating conversion
// would give INT32_MAX or 0.
inline __m128i wasmCvtps2dq(__m128 a) {
    const v128_t rounded = wasm_f32x4_nearest(simde__m128_to_wasm_v128(a));
    const v128_t fits = wasm_v128_and(wasm_f32x4_ge(rounded, wasm_f32x4_splat(-2147483648.0f)),
                                      wasm_f32x4_lt(rounded, wasm_f32x4_splat(2147483648.0f)));
    return simde__m128i_from_wasm_v128(wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(rounded),
                                                           wasm_i32x4_splat(INT32_MIN), fits));
}
inline int32_t wasmCvtss2si(__m128 a) {
    return wasm_i32x4_extract_lane(simde__m128i_to_wasm_v128(wasmCvtps2dq(a)), 0);
}
#undef _mm_cvtps_epi32
#define _mm_cvtps_epi32(a) wasmCvtps2dq(a)
#undef _mm_cvtss_si32
#define _mm_cvtss_si32(a) wasmCvtss2si(a)

// movmskps and movmskpd, a loop over the lanes in SIMDe: one bitmask each.
inline int wasmMovemaskPs(__m128 a) {
    return static_cast<int>(wasm_i32x4_bitmask(simde__m128_to_wasm_v128(a)));
}
inline int wasmMovemaskPd(__m128d a) {
    return static_cast<int>(wasm_i64x2_bitmask(simde__m128d_to_wasm_v128(a)));
}
#undef _mm_movemask_ps
#define _mm_movemask_ps(a) wasmMovemaskPs(a)
#undef _mm_movemask_pd
#define _mm_movemask_pd(a) wasmMovemaskPd(a)

// pblendvb: the high bit of each mask byte as a full byte by one signed
// compare (SIMDe shifts bytes, which x86-64 engines do in several steps).
inline __m128i wasmBlendvEpi8(__m128i a, __m128i b, __m128i mask) {
    const v128_t chosen = wasm_i8x16_lt(simde__m128i_to_wasm_v128(mask), wasm_i8x16_splat(0));
    return simde__m128i_from_wasm_v128(
        wasm_v128_bitselect(simde__m128i_to_wasm_v128(b), simde__m128i_to_wasm_v128(a), chosen));
}
#undef _mm_blendv_epi8
#define _mm_blendv_epi8(a, b, mask) wasmBlendvEpi8(a, b, mask)
#endif
#endif

// ---- Reciprocal estimate ----------------------------------------------------
// rcpss's low bits are each processor maker's own (and differ between them),
// and it has no portable equivalent: SIMDe's stand-in differs by back end (a
// refined NEON estimate, a WebAssembly division, a bit trick in plain C).
// The portable build, and an x86 build configured with
// SPINLAB_EXACT_RECIPROCAL, take the one value every IEEE target computes
// alike instead: the correctly rounded quotient 1 / x. It lies within
// rcpss's own error bound (1.5 * 2^-12) of what any x86 gives, so the map
// edge steps stay what the rasterizers expect, and every such build draws
// the same images in every mode.
#if SPINLAB_PORTABLE || defined(SPINLAB_EXACT_RECIPROCAL)
constexpr bool RECIPROCAL_IS_EXACT = true;
#else
constexpr bool RECIPROCAL_IS_EXACT = false;
#endif

static inline float reciprocalEstimate(float x) {
    if constexpr (RECIPROCAL_IS_EXACT) {
        return 1.0f / x;
    } else {
        return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    }
}

// One step of a spin wait: tells the processor that the loop waits, which
// saves power and lets a sibling thread of the same core run.
static inline void spinPause() {
#if !SPINLAB_PORTABLE
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Asks for the cache lines of `bytes` bytes at p ahead of their use.
static inline void prefetchLines(const void* p, int bytes) {
    for (int at = 0; at < bytes; at += 64) {
        _mm_prefetch(static_cast<const char*>(p) + at, _MM_HINT_T0);
    }
}

// Lane k holds k.
static inline __m128i laneIndex() {
    return _mm_setr_epi32(0, 1, 2, 3);
}

// The four lane bits of a compare mask.
static inline int laneBits(__m128i mask) {
    return _mm_movemask_ps(_mm_castsi128_ps(mask));
}

// Lanes of b where mask is set, of a elsewhere (a register select, not a
// memory write).
static inline __m128i selectLanes(__m128i mask, __m128i a, __m128i b) {
#if SPINLAB_SSE41
    return _mm_blendv_epi8(a, b, mask);
#else
    // Stands in for pblendvb.
    return _mm_or_si128(_mm_andnot_si128(mask, a), _mm_and_si128(mask, b));
#endif
}

// Each lane times n, keeping the low 32 bits (wrap-around intended).
static inline __m128i mulLanes(__m128i v, int32_t n) {
    const __m128i factor = _mm_set1_epi32(n);
#if SPINLAB_SSE41
    return _mm_mullo_epi32(v, factor);
#else
    // Stands in for pmulld: even and odd lanes as 64-bit products, low halves kept.
    const __m128i even = _mm_mul_epu32(v, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), factor);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
#endif
}

// Lane k = k * step, wrapping.
static inline __m128i stepRamp(int32_t step) {
    const __m128i s = _mm_set1_epi32(step);
#if SPINLAB_SSE41
    return _mm_mullo_epi32(s, laneIndex());
#else
    // Stands in for pmulld: 0, s, 2s, 3s from the step shifted up by one,
    // two and three lanes.
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(s, 4), _mm_slli_si128(s, 8)),
                         _mm_slli_si128(s, 12));
#endif
}

// Bytes b0..b3 r0..r3 g0..g3 a0..a3 rearranged into four pixels b g r a.
static inline __m128i quadsToPixels(__m128i bytes) {
#if SPINLAB_SSE41
    return _mm_shuffle_epi8(bytes,
                            _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15));
#else
    // Stands in for pshufb: (b, g) and (r, a) byte pairs, then the pairs
    // into pixels.
    const __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
#endif
}

// Writes the lanes of `value` that `mask` selects into the 16 bytes at dst;
// the lanes left out are written back as they were read. One blend and a
// whole-group store in both builds: a store of only the selected bytes
// (maskmovdqu) bypasses the cache and costs far more.
static inline void maskedWrite(void* dst, __m128i value, __m128i mask) {
    __m128i* p = static_cast<__m128i*>(dst);
    _mm_storeu_si128(p, selectLanes(mask, _mm_loadu_si128(p), value));
}

#if !SPINLAB_SSE41
// Lanes w0..w3 from four scalars without a round trip through memory (a
// vector load of four scalar stores cannot be forwarded and stalls).
static inline __m128i fourLanes(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    const __m128i low = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(w0)),
                                           _mm_cvtsi32_si128(static_cast<int32_t>(w1)));
    const __m128i high = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(w2)),
                                            _mm_cvtsi32_si128(static_cast<int32_t>(w3)));
    return _mm_unpacklo_epi64(low, high);
}
#endif

// Fetches the four 32-bit texels at the lane indices of `index` (already
// masked into the map).
static inline __m128i gather4(const uint32_t* map, __m128i index) {
#if SPINLAB_SSE41
    // the indices two by two out of the register, the texels inserted by lane
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
    const uint64_t high = static_cast<uint64_t>(_mm_extract_epi64(index, 1));
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(map[static_cast<uint32_t>(low)]));
    v = _mm_insert_epi32(v, static_cast<int>(map[low >> 32]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(map[static_cast<uint32_t>(high)]), 2);
    v = _mm_insert_epi32(v, static_cast<int>(map[high >> 32]), 3);
    return v;
#else
    // Stands in for pinsrd: the indices through memory, the four texels
    // moved into lanes and interleaved.
    alignas(16) uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), index);
    return fourLanes(map[lane[0]], map[lane[1]], map[lane[2]], map[lane[3]]);
#endif
}

inline uint32_t loadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The 32-bit words at bytes at[k] + Offset of `bytes` (unaligned), in lane k.
template <int32_t Offset>
inline __m128i gatherWords(const uint8_t* bytes, const int32_t at[4]) {
#if SPINLAB_SSE41
    __m128i v = _mm_cvtsi32_si128(static_cast<int32_t>(loadWord(bytes + (at[0] + Offset))));
    v = _mm_insert_epi32(v, static_cast<int32_t>(loadWord(bytes + (at[1] + Offset))), 1);
    v = _mm_insert_epi32(v, static_cast<int32_t>(loadWord(bytes + (at[2] + Offset))), 2);
    v = _mm_insert_epi32(v, static_cast<int32_t>(loadWord(bytes + (at[3] + Offset))), 3);
    return v;
#else
    // Stands in for pinsrd: the four words moved into lanes and interleaved.
    return fourLanes(loadWord(bytes + (at[0] + Offset)), loadWord(bytes + (at[1] + Offset)),
                     loadWord(bytes + (at[2] + Offset)), loadWord(bytes + (at[3] + Offset)));
#endif
}
