// Mode 6: the stripe texture multiplied byte by byte with the light-spot map,
// one gather per map for each group of four pixels.
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/spans.h"

namespace {

SPINLAB_ALWAYS_INLINE inline void textureLightPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                     const RasterMaps& maps);

}  // namespace

// What this leaves in face is read back by drawTextureLightTriangleRows, so the edge mode given
// here has to match the one given to mapLightRows.
bool setUpTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                               const MapCoord normalCoords[3], const int16_t z[3],
                               const RasterMaps& maps, FaceSetup& face) {
    return setUpMapLight<ESTIMATED_EDGES>(pts, sphereCoords, normalCoords, z, maps, false, face);
}

void drawTextureLightTriangleRows(const FaceSetup& face, RenderTarget target) {
    // The maps travel in the record as pointers, so their texels must stay alive until the last
    // row is drawn.
    const MapLightFace& f = recordOf<MapLightFace>(face);
    mapLightRows<ESTIMATED_EDGES, ESTIMATED_SPANS>(
        f, target,
        [&](const SpanPixels& p, const SpanLanes<2>& s, const Side<2>&, const Side<2>&)
            SPINLAB_ALWAYS_INLINE { textureLightPixels(p, s, f.maps); });
}

void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                              const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes) {
    // Setup comes first and the rows follow from the same record. wholeScreen takes colour before
    // depth, the reverse of this function's own parameters.
    drawWholeFace(
        [&](FaceSetup& f) {
            // The third map is null because textureLightPixels reads just the light spot and the
            // stripes.
            return setUpTextureLightTriangle(pts, sphereCoords, normalCoords, z,
                                             {lightSpot, stripes, nullptr}, f);
        },
        drawTextureLightTriangleRows, wholeScreen(color, depth));
}

void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const RasterMaps& maps, uint32_t* color,
                          int32_t* depth) {
    // The caller may pass any row here, so it is tested before the buffers are addressed with it.
    if (!rowOnScreen(y)) return;
    mapLightSpan<ESTIMATED_SPANS>(
        wholeScreen(color, depth), y, mapLightSide(xA, endA), mapLightSide(xB, endB),
        [&](const SpanPixels& p, const SpanLanes<2>& s, const Side<2>&, const Side<2>&)
            SPINLAB_ALWAYS_INLINE { textureLightPixels(p, s, maps); });
}

namespace {

// The short and the long path must give the same pixel for the same coordinates, so a change to
// the colour formula belongs in both.
SPINLAB_ALWAYS_INLINE inline void textureLightPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                     const RasterMaps& maps) {
    const uint32_t* const stripes = maps.stripes;
    const uint32_t* const lightSpot = maps.lightSpot;
    // Short spans pixel by pixel: a group reads both maps for all four lanes.
    if (p.length < SHORT_SPAN) {
        drawPixels(p, s, [&](__m128i at) {
            // Each pixel has its four coordinates in one vector, in 24.8. With u = 640 and v = 768
            // the column is 2 and the row 3, which is texel 3 * 512 + 2 = 1538.
            return byteProduct(stripes[mapIndex(lane<ML_MAP_U>(at), lane<ML_MAP_V>(at))],
                               lightSpot[mapIndex(lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at))]);
        });
        return;
    }
    // From here a vector holds one attribute for four neighbouring pixels, not the four attributes
    // of one pixel as in the short path.
    MapLightLanes lanes(s);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup(p, offset, lanes.depth.of, inSpan, [&](const GroupTest&) {
                // both texels of every lane, multiplied byte by byte
                const __m128i* c = lanes.coords.of;
                // Texels are read for all four lanes, even those that inSpan leaves out. mapIndex4
                // masks each index, so coordinates that have run past the span's end still land
                // inside the map.
                return byteProduct4(gather4(stripes, mapIndex4(c[ML_MAP_U], c[ML_MAP_V])),
                                    gather4(lightSpot, mapIndex4(c[ML_NORMAL_U], c[ML_NORMAL_V])));
            });
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
