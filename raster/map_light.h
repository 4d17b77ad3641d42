// What modes 3 and 6 interpolate, and mode 7 when its texture pair is its
// bump pair: four map coordinates in vector 0 (the pair of the mode's own
// map, then the light-spot pair of the turned normal) and the depth in lane
// 0 of vector 1, all in 24.8; and their walk and span set-up, which differ
// only in the steps' forms and in the pixels.
#pragma once

#include <cstdint>

#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/span.h"
#include "raster/spans.h"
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

// A face of these modes after its set-up, with the maps its spans read
// (the stripes in modes 6 and 7, the bump map in modes 3 and 7). sharedPair:
// a face of mode 7 whose texture pairs are its bump pairs, whose spans step
// one pair of lanes for both maps.
struct MapLightFace {
    TriangleSetup<2> triangle;
    RasterMaps maps;
    bool sharedPair;
};
static_assert(sizeof(MapLightFace) == FACE_RECORD_BYTES,
              "the largest record, which FACE_RECORD_BYTES is the size of");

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

// One span between two sides of the walk with the span forms of its mode;
// pixels(p, s, a, b) draws its pixels.
template <SpanSteps<2> Spans, class Pixels>
SPINLAB_ALWAYS_INLINE inline void mapLightSpan(const RenderTarget& target, int16_t y,
                                               const Side<2>& a, const Side<2>& b,
                                               Pixels&& pixels) {
    SpanLanes<2> s;
    if (!setupSpan<2, Spans>(a, b, target.width, s)) return;
    pixels(spanPixels(target, y, s.range), s, a, b);
}

// The rows of a face of these modes in the target. The depth rides the walk
// as a scalar (oneValueVectors).
template <EdgeSteps<2> Edges, SpanSteps<2> Spans, class Pixels>
SPINLAB_ALWAYS_INLINE inline void mapLightRows(const MapLightFace& face, const RenderTarget& target,
                                               Pixels&& pixels) {
    walkRows<oneValueVectors(Edges)>(
        face.triangle, target,
        [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB)
            SPINLAB_ALWAYS_INLINE { mapLightSpan<Spans>(target, y, sideA, sideB, pixels); });
}

// A span end handed in by the tests as a side of the walk.
inline Side<2> mapLightSide(int16_t x, const MapLightEnd& e) {
    const __m128i lanes[2] = {_mm_setr_epi32(e.mapU, e.mapV, e.normalU, e.normalV),
                              _mm_cvtsi32_si128(e.depth)};
    return sideAt(x, lanes);
}

// The four coordinates and the depth of a span across a group of four pixels.
struct MapLightLanes {
    AttributeLanes<4> coords;
    ValueLanes depth;

    SPINLAB_ALWAYS_INLINE inline explicit MapLightLanes(const SpanLanes<2>& s)
        : coords(s.start[0], s.step[0]), depth(lane<0>(s.start[1]), lane<0>(s.step[1])) {}
    SPINLAB_ALWAYS_INLINE inline void next() {
        coords.next();
        depth.next();
    }
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) {
        coords.shift(pixels);
        depth.shift(pixels);
    }
};
