// Mode 6: the stripe texture multiplied byte by byte with the light-spot map,
// one gather per map for each group of four pixels.
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/span_sides.h"

namespace {

// Short spans pixel by pixel: a group reads both maps for all four lanes.
struct TextureLightPixels {
    using Lanes = MapLightLanes;
    RasterMaps maps;

    static __m128i depth(const Lanes& lanes) { return lanes.second.of; }
    // both texels of every lane, multiplied byte by byte
    __m128i color(const Lanes& lanes, const GroupTest&, __m128i) const {
        const __m128i* c = lanes.first.of;
        return byteProduct4(gather4(maps.stripes, mapIndex4(c[ML_MAP_U], c[ML_MAP_V])),
                            gather4(maps.lightSpot, mapIndex4(c[ML_NORMAL_U], c[ML_NORMAL_V])));
    }
    uint32_t pixel(__m128i at) const {
        return byteProduct(maps.stripes[mapIndex(lane<ML_MAP_U>(at), lane<ML_MAP_V>(at))],
                           maps.lightSpot[mapIndex(lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at))]);
    }
};

}  // namespace

// What this leaves in face is read back by drawTextureLightTriangleRows, so the edge mode given
// here has to match the one given to mapLightRows.
bool setUpTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                               const MapCoord normalCoords[3], const int16_t z[3],
                               const RasterMaps& maps, FaceSetup& face) {
    return setUpMapLight<ESTIMATED_EDGES>(pts, sphereCoords, normalCoords, z, maps, false, face);
}

void drawTextureLightTriangleRows(const FaceSetup& face, RenderTarget target) {
    const MapLightFace& f = recordOf<MapLightFace>(face);
    mapLightRows<ESTIMATED_EDGES, ESTIMATED_SPANS>(f, target, TextureLightPixels{f.maps});
}

void drawTextureLightSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a,
                               const Side<2>& b, const RasterMaps& maps) {
    drawSpan<2, ESTIMATED_SPANS>(target, y, a, b, TextureLightPixels{maps});
}
