// What modes 3 and 6 interpolate, and mode 7 when its texture pair is its
// bump pair: four map coordinates in vector 0 (the pair of the mode's own
// map, then the light-spot pair of the turned normal) and the depth in lane
// 0 of vector 1, all in 24.8.
#pragma once

#include <cstdint>

#include "raster/edge_walk.h"
#include "raster/raster_internal.h"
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
inline void mapLightVertices(const MapCoord map[3], const MapCoord normal[3], const int16_t z[3],
                             __m128i raw[3][2]) {
    for (int i = 0; i < 3; ++i) {
        raw[i][0] = _mm_setr_epi32(sphereCoordValue(map[i].u), sphereCoordValue(map[i].v),
                                   normalCoordValue(normal[i].u), normalCoordValue(normal[i].v));
        raw[i][1] = _mm_cvtsi32_si128(z[i]);
    }
}

// A face of these modes after its set-up, with the maps its spans read
// (stripes only in modes 6 and 7, bump only in 3 and 7). sharedPairs: a face
// of mode 7 whose texture pairs are its bump pairs, drawn by the walk of
// mode 3.
struct MapLightFace {
    TriangleSetup<2> triangle;
    const uint32_t* lightSpot;
    const uint8_t* bump;
    const uint32_t* stripes;
    bool sharedPairs;
};
// The maps of a face, set before its triangle (which its set-up fills).
inline void setMaps(MapLightFace& face, const uint32_t* lightSpot, const uint8_t* bump,
                    const uint32_t* stripes, bool sharedPairs) {
    face.lightSpot = lightSpot;
    face.bump = bump;
    face.stripes = stripes;
    face.sharedPairs = sharedPairs;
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
