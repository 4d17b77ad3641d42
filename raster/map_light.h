// What modes 3 and 6 interpolate, and mode 7 when its texture pair is its
// bump pair: four map coordinates in vector 0 (the pair of the mode's own
// map, then the light-spot pair of the turned normal) and the depth in lane
// 0 of vector 1, all in 24.8; and their set-up and walk, which differ only
// in the steps' forms and in the pixels.
#pragma once

#include <cstdint>

#include "raster/bump_step.h"
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/span.h"
#include "raster/texels.h"
#include "state/state.h"

// The lanes of vector 0.
enum MapLightLane { ML_MAP_U, ML_MAP_V, ML_NORMAL_U, ML_NORMAL_V };

// Modes 6 and 3 step x and depth exactly and the map coordinates by the
// 255-scaled reciprocal estimate; across a span the coordinates are rounded
// and the depth is exact.
constexpr EdgeSteps<2> ESTIMATED_EDGES = {
    EdgeStep::Exact24_8, {EdgeStep::Estimate255, EdgeStep::Exact24_8}, {4, 1}};
constexpr SpanSteps<2> ESTIMATED_SPANS = {{SpanStep::Rounded, SpanStep::Exact}, {4, 1}};
// Mode 7 forms every step by one 255-scaled single-precision division along
// the edges, and rounds every step across a span, the depth's too.
constexpr EdgeSteps<2> DIVIDED_EDGES = {
    EdgeStep::Divided255, {EdgeStep::Divided255, EdgeStep::Divided255}, {4, 1}};
constexpr SpanSteps<2> ROUNDED_SPANS = {{SpanStep::Rounded, SpanStep::Rounded}, {4, 1}};

// The raw lanes of the three vertices: the map pair (unsigned 16-bit sphere
// coordinates), the normal pair (signed 16-bit) and screenZ.
inline void mapLightVertices(const MapCoord map[3], const MapCoord normalCoords[3],
                             const int16_t z[3], __m128i raw[3][2]) {
    for (int i = 0; i < 3; ++i) {
        raw[i][0] = _mm_setr_epi32(sphereCoordValue(map[i].u), sphereCoordValue(map[i].v),
                                   normalCoordValue(normalCoords[i].u),
                                   normalCoordValue(normalCoords[i].v));
        raw[i][1] = _mm_cvtsi32_si128(z[i]);
    }
}

// Sets up a face of these modes from its corners' map pair, normal pair and
// depth, with the edge forms of its mode.
template <EdgeSteps<2> Edges>
SPINLAB_ALWAYS_INLINE inline bool setUpMapLight(const ScreenPoint pts[3], const MapCoord map[3],
                                                const MapCoord normalCoords[3], const int16_t z[3],
                                                const RasterMaps& maps, bool sharedPair,
                                                FaceSetup& face) {
    return setUpRecord<MapLightFace>(face, [&](MapLightFace& f) {
        __m128i raw[3][2];
        mapLightVertices(map, normalCoords, z, raw);
        f.maps = maps;
        f.sharedPair = sharedPair;
        return setupTriangle<2, Edges>(pts, raw, f.triangle);
    });
}

// The rows of a face of these modes in the target, its spans stepped in
// Spans and drawn by the work. The depth rides the walk as a scalar
// (oneValueVectors).
template <EdgeSteps<2> Edges, SpanSteps<2> Spans, class Work>
SPINLAB_ALWAYS_INLINE inline void mapLightRows(const MapLightFace& face, const RenderTarget& target,
                                               const Work& work) {
    walkRows<oneValueVectors(Edges)>(
        face.triangle, target,
        [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB)
            SPINLAB_ALWAYS_INLINE { drawSpan<2, Spans>(target, y, sideA, sideB, work); });
}

// The four coordinates and the depth of a span across a group of four pixels.
using MapLightLanes = GroupLanes<AttributeLanes<4>, ValueLanes>;

// What modes 3 and 7 (its shared pair) read at a group alike: the depth, and
// the light at the bump pair pushed by the bump map's slope. Inside: see
// ByBumpInside.
template <bool Inside>
struct BumpPairLight {
    using Lanes = MapLightLanes;
    RasterMaps maps;

    static __m128i depth(const Lanes& lanes) { return lanes.second.of; }
    SPINLAB_ALWAYS_INLINE BumpedLight4 light(const Lanes& lanes, const GroupTest& t,
                                             __m128i inSpan) const {
        const __m128i* c = lanes.first.of;
        return bumpedLightOf<Inside>(maps, c[ML_MAP_U], c[ML_MAP_V], c[ML_NORMAL_U], c[ML_NORMAL_V],
                                     inSpan, t.bits);
    }
};
