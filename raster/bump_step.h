// The bump step of modes 3 and 7: the height map's slope at a pixel pushes
// its light-spot coordinates; off the map the pixel is black.
#pragma once

#include <cstdint>

#include "isa/simd.h"
#include "raster/fixed_point.h"
#include "raster/span.h"
#include "raster/texels.h"
#include "state/state.h"

// Height differences around bump texel i: left minus right, up minus down.
struct BumpSlope {
    int32_t horizontal, vertical;
};

inline BumpSlope bumpSlope(const uint8_t* bump, uint32_t i) {
    // i wraps on purpose: the mask turns a neighbour past an edge of the map
    // into the texel at the end of the row above, or in row 511 or row 0.
    const int32_t hL = bump[(i - 1) & MAP_INDEX_MASK];
    const int32_t hR = bump[(i + 1) & MAP_INDEX_MASK];
    const int32_t hU = bump[(i - MAP_SIZE) & MAP_INDEX_MASK];
    const int32_t hD = bump[(i + MAP_SIZE) & MAP_INDEX_MASK];
    return {hL - hR, hU - hD};
}

// The light-spot index a pixel reads once the bump slope at its bump pair has
// pushed its normal pair; false when the push leaves the map (black pixel:
// the coordinates neither wrap nor clamp).
inline bool bumpedLightIndex(const uint8_t* bump, int32_t bumpU24_8, int32_t bumpV24_8,
                             int32_t normalU24_8, int32_t normalV24_8, uint32_t& index) {
    const uint32_t bumpRow = static_cast<uint32_t>(bumpV24_8 >> FRAC_BITS_24_8);
    const uint32_t bumpColumn = static_cast<uint32_t>(bumpU24_8 >> FRAC_BITS_24_8);
    const BumpSlope slope = bumpSlope(bump, (bumpRow << MAP_ROW_SHIFT) + bumpColumn);
    // floor of a 24.8 value is within +-2^23, so adding +-255 cannot overflow
    const int32_t column = (normalU24_8 >> FRAC_BITS_24_8) + slope.horizontal;
    const int32_t row = (normalV24_8 >> FRAC_BITS_24_8) + slope.vertical;
    if (column < 0 || column >= MAP_SIZE || row < 0 || row >= MAP_SIZE) return false;
    index = (static_cast<uint32_t>(row) << MAP_ROW_SHIFT) + static_cast<uint32_t>(column);
    return true;
}

// The bumped light-spot texels of four pixels, as bumpedLightIndex finds
// them lane by lane; inMap selects the lanes whose push stays on the map
// (the others hold some texel of the map, which the caller discards). Only
// the lanes whose bit is set in `lanes` are drawn, so the others may hold
// anything.
struct BumpedLight4 {
    __m128i texels, inMap;
};
inline BumpedLight4 bumpedLight4(const uint8_t* bump, const uint32_t* lightSpot, __m128i bumpU24_8,
                                 __m128i bumpV24_8, __m128i normalU24_8, __m128i normalV24_8,
                                 int lanes) {
    // Lane by lane with the scalar bump step, whose neighbours wrap at the
    // map's edges; coordinates, texels and masks pass through aligned
    // scratch blocks.
    alignas(16) int32_t bu[4], bv[4], nu[4], nv[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bu), bumpU24_8);
    _mm_store_si128(reinterpret_cast<__m128i*>(bv), bumpV24_8);
    _mm_store_si128(reinterpret_cast<__m128i*>(nu), normalU24_8);
    _mm_store_si128(reinterpret_cast<__m128i*>(nv), normalV24_8);
    alignas(16) uint32_t texel[4] = {}, inMap[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (((lanes >> k) & 1) == 0) continue;
        uint32_t index;
        const bool on = bumpedLightIndex(bump, bu[k], bv[k], nu[k], nv[k], index);
        texel[k] = on ? lightSpot[index] : 0;
        inMap[k] = on ? ~0u : 0;
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(texel)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(inMap))};
}

// Bump pairs at both ends of a span within [BUMP_INSIDE_LOW, BUMP_INSIDE_HIGH)
// (24.8) and a span of at most BUMP_INSIDE_LENGTH pixels keep every pixel's
// bump texel in rows 1..510 and columns 0..511, so that its four neighbours
// lie inside the map without the wrap: the rounded step errs by at most
// 0.51 per pixel, under 523 (two texels) over the span, and the ends leave
// four texels to row 0 and to row and column 511 or more.
constexpr int32_t BUMP_INSIDE_LOW = 4 * ONE_24_8;
constexpr int32_t BUMP_INSIDE_HIGH = (MAP_SIZE - 4) * ONE_24_8;
constexpr int32_t BUMP_INSIDE_LENGTH = 1024;
// A bump texel whose neighbours are all inside the map: what lanes outside
// the span read instead of their own, which may lie anywhere.
constexpr int32_t BUMP_SAFE_INDEX = MAP_TEXELS / 2;

// True when lanes 0 and 1 (the bump pair) of both ends are inside and the
// span is short enough.
inline bool bumpInside(__m128i endA, __m128i endB, int32_t dx) {
    // t - low below high - low as unsigned: the sign flip makes the signed
    // compare an unsigned one
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i low = _mm_set1_epi32(BUMP_INSIDE_LOW);
    const __m128i range = _mm_set1_epi32((BUMP_INSIDE_HIGH - BUMP_INSIDE_LOW) ^ INT32_MIN);
    const __m128i a = _mm_cmpgt_epi32(range, _mm_xor_si128(_mm_sub_epi32(endA, low), flip));
    const __m128i b = _mm_cmpgt_epi32(range, _mm_xor_si128(_mm_sub_epi32(endB, low), flip));
    return (laneBits(_mm_and_si128(a, b)) & 3) == 3 && dx <= BUMP_INSIDE_LENGTH;
}

// bumpedLight4 for lanes whose bump texels lie inside (bumpInside); lanes
// outside the span (inSpan clear) read a safe texel instead. One 32-bit
// word from i - 1 holds the left height in its first byte and the right one
// in its third; the words from i - 512 and i + 509 hold the upper height
// first and the lower one last.
inline BumpedLight4 bumpedLight4Inside(const uint8_t* bump, const uint32_t* lightSpot,
                                       __m128i bumpU24_8, __m128i bumpV24_8, __m128i normalU24_8,
                                       __m128i normalV24_8, __m128i inSpan) {
    const __m128i bumpIndex =
        _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(bumpV24_8, FRAC_BITS_24_8), MAP_ROW_SHIFT),
                      _mm_srai_epi32(bumpU24_8, FRAC_BITS_24_8));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    selectLanes(inSpan, _mm_set1_epi32(BUMP_SAFE_INDEX), bumpIndex));
    const __m128i leftRight = gatherWords<-1>(bump, at);
    const __m128i up = gatherWords<-MAP_SIZE>(bump, at);
    const __m128i down = gatherWords<MAP_SIZE - 3>(bump, at);
    // left minus right, up minus down
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i horizontal = _mm_sub_epi32(
        _mm_and_si128(leftRight, byteMask), _mm_and_si128(_mm_srli_epi32(leftRight, 16), byteMask));
    const __m128i vertical = _mm_sub_epi32(_mm_and_si128(up, byteMask), _mm_srli_epi32(down, 24));
    // pushed column and row; both in 0..511 exactly when their OR has no
    // bit above bit 8 (a negative value has the sign bit)
    const __m128i column = _mm_add_epi32(_mm_srai_epi32(normalU24_8, FRAC_BITS_24_8), horizontal);
    const __m128i row = _mm_add_epi32(_mm_srai_epi32(normalV24_8, FRAC_BITS_24_8), vertical);
    const __m128i inMap =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(column, row), _mm_set1_epi32(~(MAP_SIZE - 1))),
                        _mm_setzero_si128());
    const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(row, MAP_ROW_SHIFT), column),
                                        _mm_set1_epi32(static_cast<int32_t>(MAP_INDEX_MASK)));
    return {gather4(lightSpot, index), inMap};
}

// The bumped light-spot texels of a group, Inside when bumpInside holds for
// its span; lanes is the group's nearer lanes (bits) and inSpan its lanes in
// the span.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline BumpedLight4 bumpedLightOf(const RasterMaps& maps, __m128i bumpU24_8,
                                                        __m128i bumpV24_8, __m128i normalU24_8,
                                                        __m128i normalV24_8, __m128i inSpan,
                                                        int lanes) {
    if constexpr (Inside) {
        return bumpedLight4Inside(maps.bump, maps.lightSpot, bumpU24_8, bumpV24_8, normalU24_8,
                                  normalV24_8, inSpan);
    } else {
        return bumpedLight4(maps.bump, maps.lightSpot, bumpU24_8, bumpV24_8, normalU24_8,
                            normalV24_8, lanes);
    }
}

// A span's pixels by a work that reads the bump map: Work<true>, which
// reads the bump texels by words without the wrap at the map's edges, when
// bumpInside holds for the span's bump pairs (lanes 0 and 1 of vector 0),
// and Work<false> otherwise. Both are made from the maps.
template <template <bool> class Work>
struct ByBumpInside {
    RasterMaps maps;

    SPINLAB_ALWAYS_INLINE inline void pixels(const SpanPixels& p, const SpanLanes<2>& s,
                                             const Side<2>& a, const Side<2>& b) const {
        if (bumpInside(a.a[0], b.a[0], s.range.dx)) [[likely]] {
            drawGroups(p, s, Work<true>{maps});
        } else {
            drawGroups(p, s, Work<false>{maps});
        }
    }
};
