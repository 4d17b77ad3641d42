// Affine textured triangles (modes 2 and 4): map coordinates and depth
// interpolated in 24.8, nearest texel, written unchanged.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "isa/simd.h"
#include "raster/edge_walk.h"
#include "raster/fixed_point.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

// Attribute lanes, on the edges and across the span: u, v, depth.
enum Attribute { U, V, DEPTH };

// Any coordinate negative (as signed 16) or past the map: the face is not drawn.
bool coordinatesOffMap(const MapCoord uv[3]) {
    for (int i = 0; i < 3; ++i) {
        const int16_t u = static_cast<int16_t>(uv[i].u), v = static_cast<int16_t>(uv[i].v);
        if (u < 0 || u >= MAP_SIZE || v < 0 || v >= MAP_SIZE) return true;
    }
    return false;
}

SPINLAB_ALWAYS_INLINE inline void texturedSpan(int16_t y, int16_t xA, int16_t xB, __m128i endA, __m128i endB,
                                 const uint32_t* map, uint32_t* color, int32_t* depth);

}  // namespace

void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth) {
    if (coordinatesOffMap(uv)) return;
    __m128i raw[3][1];
    for (int i = 0; i < 3; ++i) raw[i][0] = _mm_setr_epi32(uv[i].u, uv[i].v, z[i], 0);
    TriVertex<1> v[3];
    if (!sortedVertices(pts, raw, v)) return;

    Side<1> start[3], step[3];
    setupEdges24_8(v, start, step);

    walkSides(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB) {
                        texturedSpan(y, spanX(sideA.x24_8), spanX(sideB.x24_8), sideA.a[0],
                                     sideB.a[0], map, color, depth);
                    });
}

void drawTexturedSpan(int16_t y, int16_t xA, int16_t xB, const TexturedSpanEnd& a,
                      const TexturedSpanEnd& b, const uint32_t* map, uint32_t* color,
                      int32_t* depth) {
    if (!rowOnScreen(y)) return;
    texturedSpan(y, xA, xB, _mm_setr_epi32(a.u24_8, a.v24_8, a.z24_8, 0),
                 _mm_setr_epi32(b.u24_8, b.v24_8, b.z24_8, 0), map, color, depth);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void texturedSpan(int16_t y, int16_t xA, int16_t xB, __m128i endA, __m128i endB,
                                 const uint32_t* map, uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(xA, xB, span)) return;
    const SpanEnds<1> ends = spanEnds<1>(span, &endA, &endB);

    // (aR - aL) / dx for u, v and depth; the clip advances each exactly.
    const __m128i step = spanStepsFixed(ends.left[0], ends.right[0], lengthReciprocal(span.dx));
    __m128i start = ends.left[0];
    if (span.clipped != 0) [[unlikely]] {
        start = _mm_add_epi32(start, mulLanes(step, span.clipped));
    }

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    AttributeLanes<3> lanes(start, step);
    forEachGroup(
        span.xL, span.xR - span.xL,
        [&](int32_t offset, __m128i inSpan) {
            // Lanes strictly nearer than what is stored.
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, lanes.of[DEPTH]), inSpan);
            const int passing = laneBits(nearer);
            if (passing != 0) {
                maskedWrite(depthAt + offset, lanes.of[DEPTH], nearer);
                maskedWrite(colorAt + offset, gather4(map, mapIndex4(lanes.of[U], lanes.of[V])),
                            nearer);
            }
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
