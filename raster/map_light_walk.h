// The walk and span set-up shared by modes 3, 6 and 7: x, depth and four map
// coordinates (sphere pair, normal pair) stepped side by side.
#pragma once

#include <cstdint>

#include "raster/edge_walk.h"
#include "raster/fixed_point.h"
#include "raster/map_steps.h"
#include "raster/raster_internal.h"
#include "isa/simd.h"
#include "raster/span.h"
#include "raster/texels.h"
#include "state/state.h"

// The lanes of the map coordinates of modes 6 and 3.
enum MapLightLane { ML_SPHERE_U, ML_SPHERE_V, ML_NORMAL_U, ML_NORMAL_V };

// One side of the walk of modes 6 and 3, or one edge's steps: x and depth in
// 24.8, and the four map coordinates (sphere pair, normal pair) in 24.8 lanes.
struct MapSide {
    int32_t x24_8, depth24_8;
    __m128i coords;
};

SPINLAB_ALWAYS_INLINE inline void stepSide(MapSide& side, const MapSide& step) {
    side.x24_8 = wrapAdd(side.x24_8, step.x24_8);
    side.depth24_8 = wrapAdd(side.depth24_8, step.depth24_8);
    side.coords = _mm_add_epi32(side.coords, step.coords);
}
SPINLAB_ALWAYS_INLINE inline MapSide advanceSide(const MapSide& start, const MapSide& step, int32_t rows) {
    // rows repeated wrap-around additions are one wrap-around multiply-add.
    return {wrapAdd(start.x24_8, wrapMul(step.x24_8, rows)),
            wrapAdd(start.depth24_8, wrapMul(step.depth24_8, rows)),
            _mm_add_epi32(start.coords, mulLanes(step.coords, rows))};
}

// Sort, reject, edge steps and the edge walk; span(y, sideA, sideB) draws one
// row with whichever maps the mode samples. Modes 6 and 3 step x and depth
// truncating and the four map coordinates by the 255-scaled reciprocal
// estimate; mode 7 (DividedSteps) forms all six steps by one 255-scaled
// single-precision division, rounded to nearest even.
template <bool DividedSteps = false, class Span>
SPINLAB_ALWAYS_INLINE inline void walkMapLightTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                         const MapCoord normal[3], const int16_t z[3],
                                         Span&& span) {
    if (rejectTriangle(pts[0], pts[1], pts[2])) return;
    const int16_t ys[3] = {pointY(pts[0]), pointY(pts[1]), pointY(pts[2])};
    int order[3];
    sortOrder(ys, order);
    int16_t x[3], y[3], depth[3];
    __m128i coords[3];
    for (int i = 0; i < 3; ++i) {
        const int o = order[i];
        x[i] = pointX(pts[o]);
        y[i] = ys[o];
        depth[i] = z[o];
        coords[i] = _mm_setr_epi32(sphereCoordValue(sphere[o].u), sphereCoordValue(sphere[o].v),
                                   normalCoordValue(normal[o].u), normalCoordValue(normal[o].v));
    }
    MapSide start[3], step[3];
    for (int i = 0; i < 3; ++i) {
        start[i] = {x[i] * ONE_24_8, depth[i] * ONE_24_8,
                    _mm_slli_epi32(coords[i], FRAC_BITS_24_8)};
    }
    for (int e = 0; e < 3; ++e) {
        const int i = EDGE_FROM[e], j = EDGE_TO[e];
        const int16_t dy = diff16(y[i], y[j]);
        if (dy == 0) {
            step[e] = {0, 0, _mm_setzero_si128()};
            continue;
        }
        if constexpr (DividedSteps) {
            // |diff| <= 32768 keeps the quotients far inside int32
            const __m128 d =
                _mm_set1_ps(static_cast<float>(dy) / static_cast<float>(EDGE_STEP_SCALE));
            const __m128i depthX = _mm_cvtps_epi32(
                _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(diff16(depth[i], depth[j]),
                                                          diff16(x[i], x[j]), 0, 0)),
                           d));
            step[e] = {
                lane<1>(depthX), lane<0>(depthX),
                _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(diff16Lanes(coords[i], coords[j])), d))};
        } else {
            const Reciprocal height = edgeReciprocal(dy);
            step[e] = {edgeStepBy(x[i], x[j], ONE_24_8, height),
                       edgeStepBy(depth[i], depth[j], ONE_24_8, height),
                       mapEdgeSteps(coords[i], coords[j], mapEdgeScale(dy))};
        }
    }
    walkSides(y[0], y[1], y[2], start, step, span);
}

// A span of modes 6, 3 and 7 ready to draw: the pixels of `range`, the values
// at its first drawn pixel (exactly `clipped` steps in) and the per-pixel
// steps, map coordinates rounded; the depth step truncated, or rounded like
// the coordinates in mode 7 (RoundDepth).
struct MapLightSpan {
    SpanRange range;
    __m128i coords, coordSteps;
    int32_t depth24_8, depthStep;
};
template <bool RoundDepth = false>
SPINLAB_ALWAYS_INLINE inline bool mapLightSpan(const MapSide& a, const MapSide& b, MapLightSpan& s) {
    if (!setupSpan(spanX(a.x24_8), spanX(b.x24_8), s.range)) return false;
    // All ones when side B is the left end, as a mask rather than a bool so
    // that the ends are selected without a branch the side order would
    // mispredict at every new triangle.
    const int32_t swapped = -static_cast<int32_t>(s.range.swapped);
    const __m128i swap = _mm_set1_epi32(swapped);
    const __m128i left = selectLanes(swap, a.coords, b.coords);
    const __m128i right = selectLanes(swap, b.coords, a.coords);
    const int32_t depthSwap = (a.depth24_8 ^ b.depth24_8) & swapped;
    const int32_t depthL = a.depth24_8 ^ depthSwap;
    const int32_t depthR = b.depth24_8 ^ depthSwap;
    s.coordSteps = spanStepsRounded(left, right, s.range.dx);
    s.depthStep = RoundDepth ? spanStepRounded(depthL, depthR, s.range.dx)
                             : spanStepFixed(depthL, depthR, lengthReciprocal(s.range.dx));
    s.coords = left;
    s.depth24_8 = depthL;
    if (s.range.clipped != 0) [[unlikely]] {
        s.coords = _mm_add_epi32(left, mulLanes(s.coordSteps, s.range.clipped));
        s.depth24_8 = clipFixed(depthL, s.depthStep, s.range.clipped);
    }
    return true;
}

// The lanes of such a span across a group of four pixels: the four map
// coordinates and the depth; all lane adds wrap.
struct MapLightLanes {
    AttributeLanes<4> coords;
    __m128i depth, depthGroupStep;
    int32_t depthStep;

    SPINLAB_ALWAYS_INLINE inline explicit MapLightLanes(const MapLightSpan& s)
        : coords(s.coords, s.coordSteps),
          depth(laneRamp(s.depth24_8, s.depthStep)),
          depthGroupStep(_mm_set1_epi32(wrapMul(s.depthStep, 4))),
          depthStep(s.depthStep) {}
    // Four pixels on.
    SPINLAB_ALWAYS_INLINE inline void next() {
        coords.next();
        depth = _mm_add_epi32(depth, depthGroupStep);
    }
    // `pixels` pixels on (or back, when negative).
    SPINLAB_ALWAYS_INLINE inline void shift(int32_t pixels) {
        coords.shift(pixels);
        depth = _mm_add_epi32(depth, _mm_set1_epi32(wrapMul(depthStep, pixels)));
    }
};

// A span end handed in by the tests as a side of the walk.
inline MapSide mapSideOf(int16_t x, const MapLightEnd& e) {
    return {x * ONE_24_8, e.depth, _mm_setr_epi32(e.sphereU, e.sphereV, e.normalU, e.normalV)};
}

