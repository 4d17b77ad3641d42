// Mode 6: the stripe texture multiplied byte by byte with the light-spot map.
// The shared walk of raster/map_light_walk.h, then spans in groups of four with one
// gather per map.
#include "raster/edge_walk.h"
#include "raster/map_light_walk.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

SPINLAB_ALWAYS_INLINE inline void textureLightSpan(int16_t y, const MapSide& a, const MapSide& b,
                                     const uint32_t* lightSpot, const uint32_t* stripes,
                                     uint32_t* color, int32_t* depth);

}  // namespace

void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes) {
    walkMapLightTriangle(pts, sphere, normal, z,
                         [&](int16_t y, const MapSide& sideA, const MapSide& sideB) {
                             textureLightSpan(y, sideA, sideB, lightSpot, stripes, color, depth);
                         });
}

void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const uint32_t* lightSpot,
                          const uint32_t* stripes, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    textureLightSpan(y, mapSideOf(xA, endA), mapSideOf(xB, endB), lightSpot, stripes, color, depth);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void textureLightSpan(int16_t y, const MapSide& a, const MapSide& b,
                                     const uint32_t* lightSpot, const uint32_t* stripes,
                                     uint32_t* color, int32_t* depth) {
    MapLightSpan s;
    if (!mapLightSpan(a, b, s)) return;

    const int32_t first = y * SCREEN_WIDTH + s.range.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    const int32_t length = s.range.xR - s.range.xL;
    // Short spans pixel by pixel: a group reads both maps for all four lanes.
    if (length < SHORT_SPAN) {
        for (int32_t i = 0; i < length; ++i) {
            const __m128i at = _mm_add_epi32(s.coords, mulLanes(s.coordSteps, i));
            const int32_t z24_8 = wrapAdd(s.depth24_8, wrapMul(s.depthStep, i));
            if (z24_8 < depthAt[i]) {
                depthAt[i] = z24_8;
                colorAt[i] =
                    byteProduct(stripes[mapIndex(lane<ML_SPHERE_U>(at), lane<ML_SPHERE_V>(at))],
                                lightSpot[mapIndex(lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at))]);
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
            if (laneBits(pass) != 0) {
                // both texels of every lane, multiplied byte by byte
                const __m128i t = gather4(
                    stripes, mapIndex4(lanes.coords.of[ML_SPHERE_U], lanes.coords.of[ML_SPHERE_V]));
                const __m128i l = gather4(lightSpot, mapIndex4(lanes.coords.of[ML_NORMAL_U],
                                                               lanes.coords.of[ML_NORMAL_V]));
                writeNearer(colorAt + offset, depthAt + offset, byteProduct4(t, l), lanes.depth,
                            stored, pass);
            }
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
