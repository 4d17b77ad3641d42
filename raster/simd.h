// The one place that decides the instruction set of the span loops. The
// SSE4.1 build (-msse4.1) blends by lane mask and inserts into lanes; the
// SSE2 build uses the masked byte store and gathers through memory.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "raster/triangle.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#define SPINLAB_SSE41 1
#else
#define SPINLAB_SSE41 0
#endif

// Lane k = start + k * step, with 32-bit wrap-around.
static inline __m128i laneRamp(int32_t start, int32_t step) {
    const uint32_t s = static_cast<uint32_t>(start), d = static_cast<uint32_t>(step);
    return _mm_setr_epi32(static_cast<int32_t>(s), static_cast<int32_t>(s + d),
                          static_cast<int32_t>(s + 2 * d), static_cast<int32_t>(s + 3 * d));
}

// Four times a per-pixel step in every lane (wrap-around intended).
static inline __m128i groupStep(int32_t step) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(step) * 4u));
}

// Writes the lanes of `value` that `mask` selects into the 16 bytes at dst;
// the other lanes keep what is there.
static inline void maskedWrite(void* dst, __m128i value, __m128i mask) {
#if SPINLAB_SSE41
    __m128i* p = static_cast<__m128i*>(dst);
    _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), value, mask));
#else
    // Stands in for pblendvb: maskmovdqu stores only the selected bytes.
    _mm_maskmoveu_si128(value, mask, static_cast<char*>(dst));
#endif
}

// Fetches the four 32-bit texels at the lane indices of `index` (already
// masked into the map).
static inline __m128i gather4(const uint32_t* map, __m128i index) {
    alignas(16) uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), index);
#if SPINLAB_SSE41
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(map[lane[0]]));
    v = _mm_insert_epi32(v, static_cast<int>(map[lane[1]]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(map[lane[2]]), 2);
    v = _mm_insert_epi32(v, static_cast<int>(map[lane[3]]), 3);
    return v;
#else
    // Stands in for pinsrd: four scalar loads through an aligned scratch block.
    alignas(16) uint32_t scratch[4] = {map[lane[0]], map[lane[1]], map[lane[2]], map[lane[3]]};
    return _mm_load_si128(reinterpret_cast<const __m128i*>(scratch));
#endif
}

// True when any lane of a compare mask is set.
static inline bool anyLane(__m128i mask) {
    return _mm_movemask_epi8(mask) != 0;
}

// mapIndex on four lanes of 24.8 coordinates, with the same wrap-around.
static inline __m128i mapIndex4(__m128i u24_8, __m128i v24_8) {
    const __m128i column = _mm_srai_epi32(u24_8, FRAC_BITS_24_8);
    const __m128i rowStart = _mm_slli_epi32(_mm_srai_epi32(v24_8, FRAC_BITS_24_8), MAP_ROW_SHIFT);
    return _mm_and_si128(_mm_add_epi32(rowStart, column),
                         _mm_set1_epi32(static_cast<int32_t>(MAP_INDEX_MASK)));
}
