// Mode 7: the stripe texture multiplied byte by byte with the bump-pushed
// light-spot texel. Every edge step, x and depth included, is one 255-scaled
// single-precision division. Each pixel's values are start + i * step and its
// depth test is its own, so the span draws its pixels four at a time with the
// same results as one by one.
#include "raster/bump_step.h"
#include "raster/edge_walk.h"
#include "raster/map_steps.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

// Lanes as the two set-up divisions take them: the bump and normal pairs,
// then the texture pair and depth (x rides in lane 3 of the edge division).
enum FirstLane { BUMP_U, BUMP_V, NORMAL_U, NORMAL_V };
enum SecondLane { TEX_U, TEX_V, DEPTH, EDGE_X };

// (aj - ai) / (dy / 255) for all eight values, each a true single-precision
// division rounded to nearest even; |diff| <= 32768 keeps the quotients far
// inside int32.
Side<2> edgeSteps(const TriVertex<2>& from, const TriVertex<2>& to) {
    const int16_t dy = diff16(from.y, to.y);
    if (dy == 0) return {0, {_mm_setzero_si128(), _mm_setzero_si128()}};
    const __m128 d = _mm_set1_ps(static_cast<float>(dy) / static_cast<float>(EDGE_STEP_SCALE));
    // bump and normal pairs
    const __m128i maps =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(diff16Lanes(from.a[0], to.a[0])), d));
    // texture pair, depth, x
    const __m128i rest =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(diff16Lanes(from.a[1], to.a[1])), d));
    return {lane<EDGE_X>(rest), {maps, rest}};
}

void laneValues(const BumpTexturedEnd& e, __m128i lanes[2]) {
    lanes[0] = _mm_setr_epi32(e.bumpU, e.bumpV, e.normalU, e.normalV);
    lanes[1] = _mm_setr_epi32(e.texU, e.texV, e.depth, 0);
}

SPINLAB_ALWAYS_INLINE inline void bumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
                                     const __m128i b[2], const uint32_t* lightSpot,
                                     const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                                     int32_t* depth);

// True when the texture copy of the sphere pairs is the bump copy, as the
// frame driver hands them: one pair of lanes then serves both maps.
bool samePairs(const MapCoord bumpCoords[3], const MapCoord texCoords[3]) {
    for (int i = 0; i < 3; ++i) {
        if (bumpCoords[i].u != texCoords[i].u || bumpCoords[i].v != texCoords[i].v) return false;
    }
    return true;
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
    __m128i raw[3][2];
    for (int i = 0; i < 3; ++i) {
        raw[i][0] =
            _mm_setr_epi32(sphereCoordValue(bumpCoords[i].u), sphereCoordValue(bumpCoords[i].v),
                           normalCoordValue(normal[i].u), normalCoordValue(normal[i].v));
        raw[i][1] = _mm_setr_epi32(sphereCoordValue(texCoords[i].u),
                                   sphereCoordValue(texCoords[i].v), z[i], pointX(pts[i]));
    }
    TriVertex<2> v[3];
    if (!sortedVertices(pts, raw, v)) return;

    const Side<2> step[3] = {edgeSteps(v[0], v[1]), edgeSteps(v[0], v[2]), edgeSteps(v[1], v[2])};
    Side<2> start[3];
    for (int i = 0; i < 3; ++i) {
        start[i].x24_8 = v[i].x * ONE_24_8;
        for (int k = 0; k < 2; ++k) start[i].a[k] = _mm_slli_epi32(v[i].a[k], FRAC_BITS_24_8);
    }
    walkSides(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB) {
                        bumpTexturedSpan(y, spanX(sideA.x24_8), spanX(sideB.x24_8), sideA.a,
                                         sideB.a, lightSpot, bump, stripes, color, depth);
                    });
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
    __m128i a[2], b[2];
    laneValues(endA, a);
    laneValues(endB, b);
    bumpTexturedSpan(y, xA, xB, a, b, lightSpot, bump, stripes, color, depth);
}

namespace {

// A span of mode 7 after its set-up: pixels of `range`, both lane vectors'
// values at the first drawn pixel and their per-pixel steps.
struct BumpTexturedSpan {
    SpanRange range;
    __m128i start[2], step[2];
};

// The span's pixels; Inside when bumpInside holds for it.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void bumpTexturedPixels(int16_t y, const BumpTexturedSpan& s,
                                       const uint32_t* lightSpot, const uint8_t* bump,
                                       const uint32_t* stripes, uint32_t* color, int32_t* depth) {
    const int32_t first = y * SCREEN_WIDTH + s.range.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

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
        s.range.xL, s.range.xR - s.range.xL,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            // lanes strictly nearer than what is stored; a group with none reads no map
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(stored, second[DEPTH]), inSpan);
            const int passing = laneBits(pass);
            if (passing != 0) {
                // black where the push leaves the map
                const BumpedLight4 light =
                    Inside ? bumpedLight4Inside(bump, lightSpot, lanes[BUMP_U], lanes[BUMP_V],
                                                lanes[NORMAL_U], lanes[NORMAL_V], inSpan)
                           : bumpedLight4(bump, lightSpot, lanes[BUMP_U], lanes[BUMP_V],
                                          lanes[NORMAL_U], lanes[NORMAL_V], passing);
                const __m128i texel = gather4(stripes, mapIndex4(second[TEX_U], second[TEX_V]));
                maskedWrite(colorAt + offset,
                            _mm_and_si128(byteProduct4(light.texels, texel), light.inMap), pass);
                maskedWrite(depthAt + offset, second[DEPTH], pass);
            }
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

SPINLAB_ALWAYS_INLINE inline void bumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
                                     const __m128i b[2], const uint32_t* lightSpot,
                                     const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                                     int32_t* depth) {
    BumpTexturedSpan s;
    if (!setupSpan(xA, xB, s.range)) return;
    const SpanEnds<2> ends = spanEnds<2>(s.range, a, b);

    // Every step rounded, the depth's too; starts exactly `clipped` steps in.
    for (int k = 0; k < 2; ++k) {
        s.step[k] = spanStepsRounded(ends.left[k], ends.right[k], s.range.dx);
        s.start[k] = ends.left[k];
        if (s.range.clipped != 0) [[unlikely]] {
            s.start[k] = _mm_add_epi32(s.start[k], mulLanes(s.step[k], s.range.clipped));
        }
    }
    // As in bumpSpan: the SSE2 build keeps the per-lane scalar bump step.
    if (bumpInside(a[0], b[0], s.range.dx)) [[likely]] {
        bumpTexturedPixels<true>(y, s, lightSpot, bump, stripes, color, depth);
    } else {
        bumpTexturedPixels<false>(y, s, lightSpot, bump, stripes, color, depth);
    }
}

}  // namespace
