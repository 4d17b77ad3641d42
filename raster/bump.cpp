// Mode 3: the light-spot map read at normal coordinates pushed by the slope
// of the bump map; the values of mode 6 with the bump map's pair in place of
// the stripes'. Each pixel's values are start + i * step and its depth test
// is its own, so the span draws its pixels four at a time with the same
// results as one by one.
#include "raster/bump_step.h"
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/spans.h"

namespace {

SPINLAB_ALWAYS_INLINE inline void bumpPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                             const Side<2>& a, const Side<2>& b,
                                             const RasterMaps& maps);

}  // namespace

bool setUpBumpTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                       const MapCoord normalCoords[3], const int16_t z[3], const RasterMaps& maps,
                       FaceSetup& face) {
    return setUpMapLight<ESTIMATED_EDGES>(pts, sphereCoords, normalCoords, z, maps, false, face);
}

void drawBumpTriangleRows(const FaceSetup& face, RenderTarget target) {
    const MapLightFace& f = recordOf<MapLightFace>(face);
    mapLightRows<ESTIMATED_EDGES, ESTIMATED_SPANS>(
        f, target,
        [&](const SpanPixels& p, const SpanLanes<2>& s, const Side<2>& a, const Side<2>& b)
            SPINLAB_ALWAYS_INLINE { bumpPixels(p, s, a, b, f.maps); });
}

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                      const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                      uint32_t* color, const uint32_t* lightSpot, const uint8_t* bump) {
    drawWholeFace(
        [&](FaceSetup& f) {
            return setUpBumpTriangle(pts, sphereCoords, normalCoords, z, {lightSpot, nullptr, bump},
                                     f);
        },
        drawBumpTriangleRows, wholeScreen(color, depth));
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const RasterMaps& maps, uint32_t* color,
                  int32_t* depth) {
    if (!rowOnScreen(y)) return;
    mapLightSpan<ESTIMATED_SPANS>(
        wholeScreen(color, depth), y, mapLightSide(xA, endA), mapLightSide(xB, endB),
        [&](const SpanPixels& p, const SpanLanes<2>& s, const Side<2>& a, const Side<2>& b)
            SPINLAB_ALWAYS_INLINE { bumpPixels(p, s, a, b, maps); });
}

namespace {

// The pixels of a span; Inside when bumpInside holds for it, so that the
// bump texels are read by words without the wrap at the map's edges.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void bumpPixelsOf(const SpanPixels& p, const SpanLanes<2>& s,
                                               const uint8_t* bump, const uint32_t* lightSpot) {
    // Short spans pixel by pixel: a group reads the maps for all four lanes.
    if (p.length < SHORT_SPAN) {
        drawPixels(p, s, [&](__m128i at) {
            uint32_t index;
            // black off the map
            if (!bumpedLightIndex(bump, lane<ML_MAP_U>(at), lane<ML_MAP_V>(at),
                                  lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at), index)) {
                return 0u;
            }
            return lightSpot[index];
        });
        return;
    }
    MapLightLanes lanes(s);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup<DepthWrite::Reloaded>(
                p, offset, lanes.depth.of, inSpan, [&](const GroupTest& t) {
                    // black where the push leaves the map
                    const __m128i* c = lanes.coords.of;
                    const BumpedLight4 light =
                        Inside ? bumpedLight4Inside(bump, lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                                    c[ML_NORMAL_U], c[ML_NORMAL_V], inSpan)
                               : bumpedLight4(bump, lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                              c[ML_NORMAL_U], c[ML_NORMAL_V], t.bits);
                    return _mm_and_si128(light.texels, light.inMap);
                });
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

SPINLAB_ALWAYS_INLINE inline void bumpPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                             const Side<2>& a, const Side<2>& b,
                                             const RasterMaps& maps) {
    if (bumpInside(a.a[0], b.a[0], s.range.dx)) [[likely]] {
        bumpPixelsOf<true>(p, s, maps.bump, maps.lightSpot);
    } else {
        bumpPixelsOf<false>(p, s, maps.bump, maps.lightSpot);
    }
}

}  // namespace
