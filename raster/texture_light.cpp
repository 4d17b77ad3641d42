// Mode 6: the stripe texture multiplied byte by byte with the light-spot map,
// one gather per map for each group of four pixels.
#include "raster/face_record.h"
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

SPINLAB_ALWAYS_INLINE inline bool setUpTextureLight(const ScreenPoint pts[3],
                                                    const MapCoord sphere[3],
                                                    const MapCoord normal[3], const int16_t z[3],
                                                    const uint32_t* lightSpot,
                                                    const uint32_t* stripes, MapLightFace& face) {
    __m128i raw[3][2];
    mapLightVertices(sphere, normal, z, raw);
    setMaps(face, lightSpot, nullptr, stripes, false);
    return setupTriangle<2, ESTIMATED_EDGES>(pts, raw, face.triangle);
}

SPINLAB_ALWAYS_INLINE inline void textureLightSpan(const RenderTarget& target, int16_t y,
                                                   const Side<2>& a, const Side<2>& b,
                                                   const uint32_t* lightSpot,
                                                   const uint32_t* stripes);

SPINLAB_ALWAYS_INLINE inline void textureLightRows(const MapLightFace& face,
                                                   const RenderTarget& target) {
    walkRows<oneValueVectors(ESTIMATED_EDGES)>(
        face.triangle, target,
        [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB) SPINLAB_ALWAYS_INLINE {
            textureLightSpan(target, y, sideA, sideB, face.lightSpot, face.stripes);
        });
}

}  // namespace

void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes) {
    MapLightFace face;
    if (setUpTextureLight(pts, sphere, normal, z, lightSpot, stripes, face)) {
        textureLightRows(face, wholeScreen(color, depth));
    }
}

bool setUpTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                               const MapCoord normal[3], const int16_t z[3],
                               const uint32_t* lightSpot, const uint32_t* stripes,
                               FaceSetup& face) {
    return setUpRecord<MapLightFace>(face, [&](MapLightFace& f) {
        return setUpTextureLight(pts, sphere, normal, z, lightSpot, stripes, f);
    });
}

void drawTextureLightTriangleRows(const FaceSetup& face, const RenderTarget& target) {
    textureLightRows(recordOf<MapLightFace>(face), target);
}

void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const uint32_t* lightSpot,
                          const uint32_t* stripes, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    textureLightSpan(wholeScreen(color, depth), y, mapLightSide(xA, endA), mapLightSide(xB, endB),
                     lightSpot, stripes);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void textureLightSpan(const RenderTarget& target, int16_t y,
                                                   const Side<2>& a, const Side<2>& b,
                                                   const uint32_t* lightSpot,
                                                   const uint32_t* stripes) {
    SpanLanes<2> s;
    if (!setupSpan<2, ESTIMATED_SPANS>(a, b, s)) return;
    const SpanPixels p = spanPixels(target, y, s.range);
    // Short spans pixel by pixel: a group reads both maps for all four lanes.
    if (p.length < SHORT_SPAN) {
        drawPixels(p, s, [&](__m128i at) {
            return byteProduct(stripes[mapIndex(lane<ML_MAP_U>(at), lane<ML_MAP_V>(at))],
                               lightSpot[mapIndex(lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at))]);
        });
        return;
    }
    MapLightLanes lanes(s);
    forEachGroup(
        s.range.xL, p.length,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup(p, offset, lanes.depth.of, inSpan, [&](const GroupTest&) {
                // both texels of every lane, multiplied byte by byte
                const __m128i* c = lanes.coords.of;
                return byteProduct4(gather4(stripes, mapIndex4(c[ML_MAP_U], c[ML_MAP_V])),
                                    gather4(lightSpot, mapIndex4(c[ML_NORMAL_U], c[ML_NORMAL_V])));
            });
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
