// Mode 7: the stripe texture multiplied byte by byte with the bump-pushed
// light-spot texel; every step along the edges, x and depth included, is one
// 255-scaled single-precision division, and every step across a span is
// rounded.
//
// The frame driver always hands the sphere coordinates twice, as the bump
// pairs and as the texture pairs. Such a face is drawn with one pair of lanes
// for both maps, walked as mode 3 walks (shared-pair pixels below). The
// general path, for two different copies, is what the routine's parameters
// allow; only the tests reach it. Each pixel's values are start + i * step
// and its depth test is its own, so the span draws its pixels four at a time
// with the same results as one by one.
#include "raster/bump_step.h"
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/span_sides.h"

namespace {

// Lanes on the edges and across the span of the general path: the bump and
// normal pairs, then the texture pair and depth.
enum FirstLane { BUMP_U, BUMP_V, NORMAL_U, NORMAL_V };
enum SecondLane { TEX_U, TEX_V, DEPTH };
constexpr EdgeSteps<2> EDGES = {
    EdgeStep::Divided255, {EdgeStep::Divided255, EdgeStep::Divided255}, {4, 3}};
constexpr SpanSteps<2> SPANS = {{SpanStep::Rounded, SpanStep::Rounded}, {4, 3}};

// True when the texture copy of the sphere pairs is the bump copy, as the
// frame driver hands them.
bool samePairs(const MapCoord bumpCoords[3], const MapCoord texCoords[3]) {
    for (int i = 0; i < 3; ++i) {
        if (bumpCoords[i].u != texCoords[i].u || bumpCoords[i].v != texCoords[i].v) return false;
    }
    return true;
}

// The shared-pair pixels, Inside as in ByBumpInside: the light texel times
// the stripe texel at the bump pair. Short spans pixel by pixel: a group
// reads the maps for all four lanes.
template <bool Inside>
struct SharedPairPixels : BumpPairLight<Inside> {
    using BumpPairLight<Inside>::maps;

    // black where the push leaves the map
    __m128i color(const MapLightLanes& lanes, const GroupTest& t, __m128i inSpan) const {
        const __m128i* c = lanes.first.of;
        const BumpedLight4 light = this->light(lanes, t, inSpan);
        const __m128i color =
            byteProduct4(light.texels, gather4(maps.stripes, mapIndex4(c[ML_MAP_U], c[ML_MAP_V])));
        return _mm_and_si128(color, light.inMap);
    }
    uint32_t pixel(__m128i at) const {
        const int32_t bumpU = lane<ML_MAP_U>(at), bumpV = lane<ML_MAP_V>(at);
        uint32_t index;
        // black off the map; the texture is not read then
        if (!bumpedLightIndex(maps.bump, bumpU, bumpV, lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at),
                              index)) {
            return 0u;
        }
        return byteProduct(maps.lightSpot[index], maps.stripes[mapIndex(bumpU, bumpV)]);
    }
};

// The two-copy pixels, Inside as in ByBumpInside.
template <bool Inside>
struct TwoCopyPixels {
    using Lanes = GroupLanes<AttributeLanes<4>, AttributeLanes<3>>;
    RasterMaps maps;

    static __m128i depth(const Lanes& lanes) { return lanes.second.of[DEPTH]; }
    // black where the push leaves the map
    __m128i color(const Lanes& lanes, const GroupTest& t, __m128i inSpan) const {
        const __m128i* c = lanes.first.of;
        const BumpedLight4 light = bumpedLightOf<Inside>(maps, c[BUMP_U], c[BUMP_V], c[NORMAL_U],
                                                         c[NORMAL_V], inSpan, t.bits);
        const __m128i texel =
            gather4(maps.stripes, mapIndex4(lanes.second.of[TEX_U], lanes.second.of[TEX_V]));
        return _mm_and_si128(byteProduct4(light.texels, texel), light.inMap);
    }
};

}  // namespace

bool setUpBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                               const MapCoord normalCoords[3], const int16_t z[3],
                               const MapCoord texCoords[3], const RasterMaps& maps,
                               FaceSetup& face) {
    if (samePairs(bumpCoords, texCoords)) {
        return setUpMapLight<DIVIDED_EDGES>(pts, bumpCoords, normalCoords, z, maps, true, face);
    }
    return setUpRecord<MapLightFace>(face, [&](MapLightFace& f) {
        __m128i raw[3][2];
        for (int i = 0; i < 3; ++i) {
            raw[i][0] = _mm_setr_epi32(
                sphereCoordValue(bumpCoords[i].u), sphereCoordValue(bumpCoords[i].v),
                normalCoordValue(normalCoords[i].u), normalCoordValue(normalCoords[i].v));
            raw[i][1] = _mm_setr_epi32(sphereCoordValue(texCoords[i].u),
                                       sphereCoordValue(texCoords[i].v), z[i], 0);
        }
        f.maps = maps;
        f.sharedPair = false;
        return setupTriangle<2, EDGES>(pts, raw, f.triangle);
    });
}

void drawBumpTexturedTriangleRows(const FaceSetup& face, RenderTarget target) {
    const MapLightFace& f = recordOf<MapLightFace>(face);
    if (f.sharedPair) {
        mapLightRows<DIVIDED_EDGES, ROUNDED_SPANS>(f, target,
                                                   ByBumpInside<SharedPairPixels>{f.maps});
        return;
    }
    const ByBumpInside<TwoCopyPixels> work{f.maps};
    walkRows(f.triangle, target,
             [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB)
                 SPINLAB_ALWAYS_INLINE { drawSpan<2, SPANS>(target, y, sideA, sideB, work); });
}

void drawBumpTexturedSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a,
                               const Side<2>& b, const RasterMaps& maps, bool sharedPair) {
    if (sharedPair) {
        drawSpan<2, ROUNDED_SPANS>(target, y, a, b, ByBumpInside<SharedPairPixels>{maps});
    } else {
        drawSpan<2, SPANS>(target, y, a, b, ByBumpInside<TwoCopyPixels>{maps});
    }
}
