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
#include "raster/spans.h"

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

SPINLAB_ALWAYS_INLINE inline void sharedPairPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                   const Side<2>& a, const Side<2>& b,
                                                   const RasterMaps& maps);
SPINLAB_ALWAYS_INLINE inline void twoCopyPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                const Side<2>& a, const Side<2>& b,
                                                const RasterMaps& maps);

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
        mapLightRows<DIVIDED_EDGES, ROUNDED_SPANS>(
            f, target,
            [&](const SpanPixels& p, const SpanLanes<2>& s, const Side<2>& a, const Side<2>& b)
                SPINLAB_ALWAYS_INLINE { sharedPairPixels(p, s, a, b, f.maps); });
        return;
    }
    walkRows(f.triangle, target,
             [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB) SPINLAB_ALWAYS_INLINE {
                 mapLightSpan<SPANS>(target, y, sideA, sideB,
                                     [&](auto&&... args) { twoCopyPixels(args..., f.maps); });
             });
}

void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3], uint32_t* color,
                              const uint32_t* lightSpot, const uint8_t* bump) {
    drawWholeFace(
        [&](FaceSetup& f) {
            return setUpBumpTexturedTriangle(pts, bumpCoords, normalCoords, z, texCoords,
                                             {lightSpot, stripes, bump}, f);
        },
        drawBumpTexturedTriangleRows, wholeScreen(color, depth));
}

void drawBumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const BumpTexturedEnd& endA,
                          const BumpTexturedEnd& endB, const RasterMaps& maps, uint32_t* color,
                          int32_t* depth) {
    if (!rowOnScreen(y)) return;
    const RenderTarget target = wholeScreen(color, depth);
    if (endA.texU == endA.bumpU && endA.texV == endA.bumpV && endB.texU == endB.bumpU &&
        endB.texV == endB.bumpV) {
        const MapLightEnd a{endA.bumpU, endA.bumpV, endA.normalU, endA.normalV, endA.depth};
        const MapLightEnd b{endB.bumpU, endB.bumpV, endB.normalU, endB.normalV, endB.depth};
        mapLightSpan<ROUNDED_SPANS>(target, y, mapLightSide(xA, a), mapLightSide(xB, b),
                                    [&](auto&&... args) { sharedPairPixels(args..., maps); });
        return;
    }
    const auto lanes = [](const BumpTexturedEnd& e, __m128i out[2]) {
        out[0] = _mm_setr_epi32(e.bumpU, e.bumpV, e.normalU, e.normalV);
        out[1] = _mm_setr_epi32(e.texU, e.texV, e.depth, 0);
    };
    __m128i a[2], b[2];
    lanes(endA, a);
    lanes(endB, b);
    mapLightSpan<SPANS>(target, y, sideAt(xA, a), sideAt(xB, b),
                        [&](auto&&... args) { twoCopyPixels(args..., maps); });
}

namespace {

// The shared-pair pixels; Inside when bumpInside holds for the span: the
// light texel times the stripe texel at the bump pair.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void sharedPairPixelsOf(const SpanPixels& p, const SpanLanes<2>& s,
                                                     const RasterMaps& maps) {
    // Single pixels one by one: a group reads the maps for all four lanes.
    if (p.length < 2) {
        drawPixels(p, s, [&](__m128i at) {
            const int32_t bumpU = lane<ML_MAP_U>(at), bumpV = lane<ML_MAP_V>(at);
            uint32_t index;
            // black off the map; the texture is not read then
            if (!bumpedLightIndex(maps.bump, bumpU, bumpV, lane<ML_NORMAL_U>(at),
                                  lane<ML_NORMAL_V>(at), index)) {
                return 0u;
            }
            return byteProduct(maps.lightSpot[index], maps.stripes[mapIndex(bumpU, bumpV)]);
        });
        return;
    }
    MapLightLanes lanes(s);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup(p, offset, lanes.depth.of, inSpan, [&](const GroupTest& t) {
                // black where the push leaves the map
                const __m128i* c = lanes.coords.of;
                const BumpedLight4 light =
                    Inside ? bumpedLight4Inside(maps.bump, maps.lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                                c[ML_NORMAL_U], c[ML_NORMAL_V], inSpan)
                           : bumpedLight4(maps.bump, maps.lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                          c[ML_NORMAL_U], c[ML_NORMAL_V], t.bits);
                const __m128i color = byteProduct4(
                    light.texels, gather4(maps.stripes, mapIndex4(c[ML_MAP_U], c[ML_MAP_V])));
                return _mm_and_si128(color, light.inMap);
            });
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

SPINLAB_ALWAYS_INLINE inline void sharedPairPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                   const Side<2>& a, const Side<2>& b,
                                                   const RasterMaps& maps) {
    if (bumpInside(a.a[0], b.a[0], s.range.dx)) [[likely]] {
        sharedPairPixelsOf<true>(p, s, maps);
    } else {
        sharedPairPixelsOf<false>(p, s, maps);
    }
}

// The two-copy pixels; Inside when bumpInside holds for the span.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void twoCopyPixelsOf(const SpanPixels& p, const SpanLanes<2>& s,
                                                  const RasterMaps& maps) {
    AttributeLanes<4> first(s.start[0], s.step[0]);
    AttributeLanes<3> second(s.start[1], s.step[1]);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup(p, offset, second.of[DEPTH], inSpan, [&](const GroupTest& t) {
                // black where the push leaves the map
                const __m128i* c = first.of;
                const BumpedLight4 light =
                    Inside ? bumpedLight4Inside(maps.bump, maps.lightSpot, c[BUMP_U], c[BUMP_V],
                                                c[NORMAL_U], c[NORMAL_V], inSpan)
                           : bumpedLight4(maps.bump, maps.lightSpot, c[BUMP_U], c[BUMP_V],
                                          c[NORMAL_U], c[NORMAL_V], t.bits);
                const __m128i texel =
                    gather4(maps.stripes, mapIndex4(second.of[TEX_U], second.of[TEX_V]));
                return _mm_and_si128(byteProduct4(light.texels, texel), light.inMap);
            });
        },
        [&] {
            first.next();
            second.next();
        },
        [&](int32_t pixels) {
            first.shift(pixels);
            second.shift(pixels);
        });
}

SPINLAB_ALWAYS_INLINE inline void twoCopyPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                const Side<2>& a, const Side<2>& b,
                                                const RasterMaps& maps) {
    if (bumpInside(a.a[0], b.a[0], s.range.dx)) [[likely]] {
        twoCopyPixelsOf<true>(p, s, maps);
    } else {
        twoCopyPixelsOf<false>(p, s, maps);
    }
}

}  // namespace
