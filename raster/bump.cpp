// Mode 3: the light-spot map read at normal coordinates pushed by the slope
// of the bump map; the values of mode 6 with the bump map's pair in place of
// the stripes'. Each pixel's values are start + i * step and its depth test
// is its own, so the span draws its pixels four at a time with the same
// results as one by one.
#include "raster/bump_step.h"
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/span_sides.h"

namespace {

// Short spans pixel by pixel: a group reads the maps for all four lanes.
// Inside: see ByBumpInside.
template <bool Inside>
struct BumpPixels : BumpPairLight<Inside> {
    using BumpPairLight<Inside>::maps;
    // The depths read again: the bump step wants every register it can get.
    static constexpr DepthWrite DEPTHS = DepthWrite::Reloaded;

    // black where the push leaves the map
    __m128i color(const MapLightLanes& lanes, const GroupTest& t, __m128i inSpan) const {
        const BumpedLight4 light = this->light(lanes, t, inSpan);
        return _mm_and_si128(light.texels, light.inMap);
    }
    uint32_t pixel(__m128i at) const {
        uint32_t index;
        // black off the map
        if (!bumpedLightIndex(maps.bump, lane<ML_MAP_U>(at), lane<ML_MAP_V>(at),
                              lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at), index)) {
            return 0u;
        }
        return maps.lightSpot[index];
    }
};

}  // namespace

bool setUpBumpTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                       const MapCoord normalCoords[3], const int16_t z[3], const RasterMaps& maps,
                       FaceSetup& face) {
    return setUpMapLight<ESTIMATED_EDGES>(pts, sphereCoords, normalCoords, z, maps, false, face);
}

void drawBumpTriangleRows(const FaceSetup& face, RenderTarget target) {
    const MapLightFace& f = recordOf<MapLightFace>(face);
    mapLightRows<ESTIMATED_EDGES, ESTIMATED_SPANS>(f, target, ByBumpInside<BumpPixels>{f.maps});
}

void drawBumpSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a, const Side<2>& b,
                       const RasterMaps& maps) {
    drawSpan<2, ESTIMATED_SPANS>(target, y, a, b, ByBumpInside<BumpPixels>{maps});
}
