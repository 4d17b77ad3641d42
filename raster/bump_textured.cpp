// Mode 7: the stripe texture multiplied byte by byte with the bump-pushed
// light-spot texel; every step along the edges, x and depth included, is one
// 255-scaled single-precision division, and every step across a span is
// rounded.
//
// The program always hands the sphere coordinates twice, as the bump pairs
// and as the texture pairs, so it draws mode 7 through drawBumpTexturedShared-
// Triangle in bump.cpp, where one pair of lanes serves both maps. This file's
// general path, for two different copies, is what the routine's parameters
// allow; only the tests reach it. Each pixel's values are start + i * step
// and its depth test is its own, so the span draws its pixels four at a time
// with the same results as one by one.
#include "raster/bump_step.h"
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

// Lanes on the edges and across the span: the bump and normal pairs, then
// the texture pair and depth.
enum FirstLane { BUMP_U, BUMP_V, NORMAL_U, NORMAL_V };
enum SecondLane { TEX_U, TEX_V, DEPTH };
// Every step divided along the edges and rounded across a span.
constexpr EdgeSteps<2> EDGES = {
    EdgeStep::Divided255, {EdgeStep::Divided255, EdgeStep::Divided255}, {4, 3}};
constexpr SpanSteps<2> SPANS = {{SpanStep::Rounded, SpanStep::Rounded}, {4, 3}};

SPINLAB_ALWAYS_INLINE inline void bumpTexturedSpan(const RenderTarget& target, int16_t y,
                                                   const Side<2>& a, const Side<2>& b,
                                                   const MapLightFace& maps);

// True when the texture copy of the sphere pairs is the bump copy, as the
// frame driver hands them.
bool samePairs(const MapCoord bumpCoords[3], const MapCoord texCoords[3]) {
    for (int i = 0; i < 3; ++i) {
        if (bumpCoords[i].u != texCoords[i].u || bumpCoords[i].v != texCoords[i].v) return false;
    }
    return true;
}

SPINLAB_ALWAYS_INLINE inline bool setUpBumpTextured(
    const ScreenPoint pts[3], const MapCoord bumpCoords[3], const MapCoord normal[3],
    const int16_t z[3], const uint32_t* stripes, const MapCoord texCoords[3],
    const uint32_t* lightSpot, const uint8_t* bump, MapLightFace& face) {
    __m128i raw[3][2];
    for (int i = 0; i < 3; ++i) {
        raw[i][0] =
            _mm_setr_epi32(sphereCoordValue(bumpCoords[i].u), sphereCoordValue(bumpCoords[i].v),
                           normalCoordValue(normal[i].u), normalCoordValue(normal[i].v));
        raw[i][1] = _mm_setr_epi32(sphereCoordValue(texCoords[i].u),
                                   sphereCoordValue(texCoords[i].v), z[i], 0);
    }
    setMaps(face, lightSpot, bump, stripes, false);
    return setupTriangle<2, EDGES>(pts, raw, face.triangle);
}

SPINLAB_ALWAYS_INLINE inline void bumpTexturedRows(const MapLightFace& face,
                                                   const RenderTarget& target) {
    walkRows(face.triangle, target,
             [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB)
                 SPINLAB_ALWAYS_INLINE { bumpTexturedSpan(target, y, sideA, sideB, face); });
}

}  // namespace

void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3], uint32_t* color,
                              const uint32_t* lightSpot, const uint8_t* bump) {
    if (samePairs(bumpCoords, texCoords)) {
        drawBumpTexturedSharedTriangle(pts, bumpCoords, normal, z, depth, color, lightSpot, bump,
                                       stripes);
        return;
    }
    MapLightFace face;
    if (setUpBumpTextured(pts, bumpCoords, normal, z, stripes, texCoords, lightSpot, bump, face)) {
        bumpTexturedRows(face, wholeScreen(color, depth));
    }
}

bool setUpBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                               const MapCoord normal[3], const int16_t z[3],
                               const uint32_t* stripes, const MapCoord texCoords[3],
                               const uint32_t* lightSpot, const uint8_t* bump, FaceSetup& face) {
    if (samePairs(bumpCoords, texCoords)) {
        return setUpBumpTexturedSharedTriangle(pts, bumpCoords, normal, z, lightSpot, bump, stripes,
                                               face);
    }
    return setUpRecord<MapLightFace>(face, [&](MapLightFace& f) {
        return setUpBumpTextured(pts, bumpCoords, normal, z, stripes, texCoords, lightSpot, bump,
                                 f);
    });
}

void drawBumpTexturedTriangleRows(const FaceSetup& face, const RenderTarget& target) {
    const MapLightFace& record = recordOf<MapLightFace>(face);
    if (record.sharedPairs) {
        drawBumpTexturedSharedTriangleRows(face, target);
    } else {
        bumpTexturedRows(record, target);
    }
}

void drawBumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const BumpTexturedEnd& endA,
                          const BumpTexturedEnd& endB, const uint32_t* lightSpot,
                          const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                          int32_t* depth) {
    if (!rowOnScreen(y)) return;
    if (endA.texU == endA.bumpU && endA.texV == endA.bumpV && endB.texU == endB.bumpU &&
        endB.texV == endB.bumpV) {
        const MapLightEnd a{endA.bumpU, endA.bumpV, endA.normalU, endA.normalV, endA.depth};
        const MapLightEnd b{endB.bumpU, endB.bumpV, endB.normalU, endB.normalV, endB.depth};
        drawBumpTexturedSharedSpan(y, xA, xB, a, b, lightSpot, bump, stripes, color, depth);
        return;
    }
    const auto lanes = [](const BumpTexturedEnd& e, __m128i out[2]) {
        out[0] = _mm_setr_epi32(e.bumpU, e.bumpV, e.normalU, e.normalV);
        out[1] = _mm_setr_epi32(e.texU, e.texV, e.depth, 0);
    };
    __m128i a[2], b[2];
    lanes(endA, a);
    lanes(endB, b);
    bumpTexturedSpan(wholeScreen(color, depth), y, sideAt(xA, a), sideAt(xB, b),
                     {{}, lightSpot, bump, stripes, false});
}

namespace {

// The span's pixels; Inside when bumpInside holds for it.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void bumpTexturedPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                     const MapLightFace& maps) {
    // lanes[0..3]: bump and normal pairs, lanes[4..6]: texture pair, depth;
    // plain arrays here, as AttributeLanes made the whole mode-7 routine
    // about 10 % slower with this compiler
    __m128i lanes[8], groupSteps[8];
    for (int k = 0; k < 2; ++k) {
        attributeLanes(s.start[k], s.step[k], lanes + 4 * k);
        attributeSteps(s.step[k], 4, groupSteps + 4 * k);
    }
    constexpr int LANE_COUNT = 7;
    __m128i* const second = lanes + 4;
    forEachGroup(
        s.range.xL, p.length,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup(p, offset, second[DEPTH], inSpan, [&](const GroupTest& t) {
                // black where the push leaves the map
                const BumpedLight4 light =
                    Inside ? bumpedLight4Inside(maps.bump, maps.lightSpot, lanes[BUMP_U],
                                                lanes[BUMP_V], lanes[NORMAL_U], lanes[NORMAL_V],
                                                inSpan)
                           : bumpedLight4(maps.bump, maps.lightSpot, lanes[BUMP_U], lanes[BUMP_V],
                                          lanes[NORMAL_U], lanes[NORMAL_V], t.bits);
                const __m128i texel =
                    gather4(maps.stripes, mapIndex4(second[TEX_U], second[TEX_V]));
                return _mm_and_si128(byteProduct4(light.texels, texel), light.inMap);
            });
        },
        [&] {
            for (int k = 0; k < LANE_COUNT; ++k) lanes[k] = _mm_add_epi32(lanes[k], groupSteps[k]);
        },
        [&](int32_t pixels) {
            __m128i steps[8];
            for (int k = 0; k < 2; ++k) attributeSteps(s.step[k], pixels, steps + 4 * k);
            for (int k = 0; k < LANE_COUNT; ++k) lanes[k] = _mm_add_epi32(lanes[k], steps[k]);
        });
}

SPINLAB_ALWAYS_INLINE inline void bumpTexturedSpan(const RenderTarget& target, int16_t y,
                                                   const Side<2>& a, const Side<2>& b,
                                                   const MapLightFace& maps) {
    SpanLanes<2> s;
    if (!setupSpan<2, SPANS>(a, b, s)) return;
    const SpanPixels p = spanPixels(target, y, s.range);
    if (bumpInside(a.a[0], b.a[0], s.range.dx)) [[likely]] {
        bumpTexturedPixels<true>(p, s, maps);
    } else {
        bumpTexturedPixels<false>(p, s, maps);
    }
}

}  // namespace
