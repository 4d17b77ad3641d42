// The one file of the renderer that knows the instruction set. SPINLAB_SSE41
// is derived from __SSE4_1__ below and tested nowhere else; <smmintrin.h> is
// included only here. Each operation whose SSE4.1 and SSE2 forms differ is one
// helper holding both, the SSE2 form naming the instruction it stands in for.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>


#if defined(__SSE4_1__)
#include <smmintrin.h>
#define SPINLAB_SSE41 1
constexpr const char* INSTRUCTION_SET_NAME = "sse4.1";
#else
#define SPINLAB_SSE41 0
constexpr const char* INSTRUCTION_SET_NAME = "sse2";
#endif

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

// Writes colour and depth of the lanes that `nearer` selects; storedDepth is
// what the depth lanes held. Both are blended and stored whatever the mask,
// which is cheaper than a branch that the depth test would mispredict.
static inline void writeNearer(uint32_t* color, int32_t* depth, __m128i colorLanes,
                               __m128i depthLanes, __m128i storedDepth, __m128i nearer) {
    maskedWrite(color, colorLanes, nearer);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth),
                     selectLanes(nearer, storedDepth, depthLanes));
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
