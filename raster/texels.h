// Pixels and texels: the byte layout of a pixel and the index of a map texel.
#pragma once

#include <cstdint>

#include "isa/simd.h"
#include "raster/fixed_point.h"
#include "state/state.h"

// Fourth byte of a pixel drawn fully opaque.
constexpr uint32_t ALPHA_OPAQUE = 0xFF000000u;

// Row stride of a map as a shift: log2(MAP_SIZE).
constexpr int MAP_ROW_SHIFT = 9;
static_assert((1 << MAP_ROW_SHIFT) == MAP_SIZE);

// The lanes of a, b, c and d as 16 bytes (a's four first), each saturated
// to 0..255: what turns channel values into pixel bytes.
inline __m128i saturatedBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// Four pixels from the 24.8 channel lanes: integer parts saturated to bytes,
// laid out blue, green, red, 255.
inline __m128i gouraudPixels(__m128i blue24_8, __m128i green24_8, __m128i red24_8) {
    // bytes b0..b3 r0..r3 g0..g3 and four 255s, then rearranged into pixels
    return quadsToPixels(saturatedBytes(
        _mm_srai_epi32(blue24_8, FRAC_BITS_24_8), _mm_srai_epi32(red24_8, FRAC_BITS_24_8),
        _mm_srai_epi32(green24_8, FRAC_BITS_24_8), _mm_set1_epi32(0xFF)));
}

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

// Sphere coordinates are unsigned 16-bit; normal coordinates are signed 16-bit
// (the driver's rounded values, -32768 when a normal was broken).
inline int32_t sphereCoordValue(uint16_t c) {
    return c;
}
inline int32_t normalCoordValue(uint16_t c) {
    return static_cast<int16_t>(c);
}

// Each byte of four pixels: (a byte * b byte) >> 8, the upper byte of the
// 16-bit product. With a's byte in the upper half of a 16-bit lane the upper
// half of the 32-bit product is (a * 256 * b) >> 16, the same value, so one
// unsigned high multiply per half does it; 255 * 255 fits, nothing saturates.
inline __m128i byteProduct4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    // pixels 0-1 and 2-3: a as a * 256, b widened, upper halves of the products
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, a), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, a), _mm_unpackhi_epi8(b, zero));
    return _mm_packus_epi16(lo, hi);
}

inline uint32_t byteProduct(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(byteProduct4(
        _mm_cvtsi32_si128(static_cast<int32_t>(a)), _mm_cvtsi32_si128(static_cast<int32_t>(b)))));
}
