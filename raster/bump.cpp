// Mode 3: the light-spot map read at normal coordinates pushed by the slope of
// the bump map; also mode 7 whenever its texture pair is its bump pair, as the
// frame driver hands it, which adds one stripe texel per pixel. The walk of
// mode 6 with the bump map in place of the stripes, then the span set-up,
// then the pixels. Each pixel's values are start + i * step and its depth
// test is its own, so the span draws its pixels four at a time with the same
// results as one by one.
#include "raster/bump_step.h"
#include "raster/map_light_walk.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

template <bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpSpan(int16_t y, const MapSide& a, const MapSide& b,
                                           const uint32_t* lightSpot, const uint8_t* bump,
                                           const uint32_t* stripes, uint32_t* color,
                                           int32_t* depth);

}  // namespace

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                      const int16_t z[3], int32_t* depth, uint32_t* color,
                      const uint32_t* lightSpot, const uint8_t* bump) {
    walkMapLightTriangle(
        pts, sphere, normal, z, [&](int16_t y, const MapSide& sideA, const MapSide& sideB) {
            bumpSpan<false>(y, sideA, sideB, lightSpot, bump, nullptr, color, depth);
        });
}

void drawBumpTexturedSharedTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                    const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                                    uint32_t* color, const uint32_t* lightSpot,
                                    const uint8_t* bump, const uint32_t* stripes) {
    walkMapLightTriangle<true>(
        pts, sphere, normal, z, [&](int16_t y, const MapSide& sideA, const MapSide& sideB) {
            bumpSpan<true>(y, sideA, sideB, lightSpot, bump, stripes, color, depth);
        });
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const uint32_t* lightSpot, const uint8_t* bump,
                  uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    bumpSpan<false>(y, mapSideOf(xA, endA), mapSideOf(xB, endB), lightSpot, bump, nullptr, color,
                    depth);
}

void drawBumpTexturedSharedSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                                const MapLightEnd& endB, const uint32_t* lightSpot,
                                const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                                int32_t* depth) {
    if (!rowOnScreen(y)) return;
    bumpSpan<true>(y, mapSideOf(xA, endA), mapSideOf(xB, endB), lightSpot, bump, stripes, color,
                   depth);
}

namespace {

template <bool Inside, bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpSpanPixels(int16_t y, const MapLightSpan& s,
                                                 const uint32_t* lightSpot, const uint8_t* bump,
                                                 const uint32_t* stripes, uint32_t* color,
                                                 int32_t* depth);

// A span's set-up, then its pixels by the word-gather bump step when its bump
// texels stay inside the map, else by the per-lane step that wraps.
template <bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpSpan(int16_t y, const MapSide& a, const MapSide& b,
                             const uint32_t* lightSpot, const uint8_t* bump,
                             const uint32_t* stripes, uint32_t* color, int32_t* depth) {
    MapLightSpan s;
    if (!mapLightSpan<Textured>(a, b, s)) return;
    if (bumpInside(a.coords, b.coords, s.range.dx)) [[likely]] {
        bumpSpanPixels<true, Textured>(y, s, lightSpot, bump, stripes, color, depth);
    } else {
        bumpSpanPixels<false, Textured>(y, s, lightSpot, bump, stripes, color, depth);
    }
}

// The pixels of a span of mode 3, or of mode 7 when its texture pair is its
// bump pair (Textured: the light texel times the stripe texel at the bump
// pair); Inside when bumpInside holds for the span. The coordinate lanes are
// (bump pair, normal pair).
template <bool Inside, bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpSpanPixels(int16_t y, const MapLightSpan& s, const uint32_t* lightSpot,
                                   const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                                   int32_t* depth) {
    const int32_t first = y * SCREEN_WIDTH + s.range.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    const int32_t length = s.range.xR - s.range.xL;
    // Short spans pixel by pixel: a group reads the maps for all four lanes.
    // Mode 7's larger group pays off one by one only for single pixels.
    if (length < (Textured ? 2 : SHORT_SPAN)) {
        for (int32_t i = 0; i < length; ++i) {
            const __m128i at = _mm_add_epi32(s.coords, mulLanes(s.coordSteps, i));
            const int32_t z24_8 = wrapAdd(s.depth24_8, wrapMul(s.depthStep, i));
            if (z24_8 < depthAt[i]) {
                const int32_t bumpU = lane<ML_SPHERE_U>(at), bumpV = lane<ML_SPHERE_V>(at);
                uint32_t index;
                uint32_t color = 0;  // black off the map; the texture is not read then
                if (bumpedLightIndex(bump, bumpU, bumpV, lane<ML_NORMAL_U>(at),
                                     lane<ML_NORMAL_V>(at), index)) {
                    color = lightSpot[index];
                    if constexpr (Textured) {
                        color = byteProduct(color, stripes[mapIndex(bumpU, bumpV)]);
                    }
                }
                colorAt[i] = color;
                depthAt[i] = z24_8;
            }
        }
        return;
    }

    MapLightLanes lanes(s);
    forEachGroup(
        s.range.xL, length,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            // lanes strictly nearer than what is stored; a group with none reads no map
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(stored, lanes.depth), inSpan);
            const int passing = laneBits(pass);
            if (passing == 0) return;
            // black where the push leaves the map
            const BumpedLight4 light =
                Inside
                    ? bumpedLight4Inside(bump, lightSpot, lanes.coords.of[ML_SPHERE_U],
                                         lanes.coords.of[ML_SPHERE_V], lanes.coords.of[ML_NORMAL_U],
                                         lanes.coords.of[ML_NORMAL_V], inSpan)
                    : bumpedLight4(bump, lightSpot, lanes.coords.of[ML_SPHERE_U],
                                   lanes.coords.of[ML_SPHERE_V], lanes.coords.of[ML_NORMAL_U],
                                   lanes.coords.of[ML_NORMAL_V], passing);
            __m128i color = light.texels;
            if constexpr (Textured) {
                color =
                    byteProduct4(color, gather4(stripes, mapIndex4(lanes.coords.of[ML_SPHERE_U],
                                                                    lanes.coords.of[ML_SPHERE_V])));
            }
            maskedWrite(colorAt + offset, _mm_and_si128(color, light.inMap), pass);
            maskedWrite(depthAt + offset, lanes.depth, pass);
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
