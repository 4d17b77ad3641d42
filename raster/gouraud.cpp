// Gouraud triangles (mode 1): blue, green, red and depth interpolated in 24.8.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "isa/simd.h"
#include "raster/edge_walk.h"
#include "raster/fixed_point.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

// Attribute lanes, on the edges and across the span: depth, blue, green, red.
enum Attribute { DEPTH, BLUE, GREEN, RED };

// Lane 0 (the depth) of a, the colour lanes of b.
inline __m128i depthWith(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(b), _mm_castsi128_ps(a)));
}

SPINLAB_ALWAYS_INLINE inline void gouraudSpan(int16_t y, int16_t xA, int16_t xB, __m128i endA, __m128i endB,
                                uint32_t* color, int32_t* depth);

}  // namespace

void drawGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], uint32_t* color,
                         int32_t* depth) {
    __m128i raw[3][1];
    for (int i = 0; i < 3; ++i) {
        raw[i][0] = _mm_setr_epi32(gv[i].screenZ, gv[i].blue, gv[i].green, gv[i].red);
    }
    TriVertex<1> v[3];
    if (!sortedVertices(pts, raw, v)) return;

    Side<1> start[3], step[3];
    setupEdges24_8(v, start, step);

    // Colours cross to the span as integers (floor), depth in full 24.8.
    walkSides(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB) {
                        gouraudSpan(y, spanX(sideA.x24_8), spanX(sideB.x24_8),
                                    depthWith(sideA.a[0], _mm_srai_epi32(sideA.a[0], 8)),
                                    depthWith(sideB.a[0], _mm_srai_epi32(sideB.a[0], 8)), color,
                                    depth);
                    });
}

void drawGouraudSpan(int16_t y, int16_t xA, int16_t xB, const GouraudSpanEnd& a,
                     const GouraudSpanEnd& b, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    gouraudSpan(y, xA, xB, _mm_setr_epi32(a.z24_8, a.blue, a.green, a.red),
                _mm_setr_epi32(b.z24_8, b.blue, b.green, b.red), color, depth);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void gouraudSpan(int16_t y, int16_t xA, int16_t xB, __m128i endA, __m128i endB,
                                uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(xA, xB, span)) return;
    const SpanEnds<1> ends = spanEnds<1>(span, &endA, &endB);
    const __m128i left = ends.left[0];

    // Depth is stepped exactly: (zR - zL) / dx; colours (cR - cL) * 256 / dx.
    const __m128i difference = _mm_sub_epi32(ends.right[0], left);
    const __m128i step =
        divideLanes(depthWith(difference, _mm_slli_epi32(difference, FRAC_BITS_24_8)),
                    lengthReciprocal(span.dx));
    __m128i start = depthWith(left, _mm_slli_epi32(left, FRAC_BITS_24_8));
    if (span.clipped != 0) [[unlikely]] {
        // Colours restart on a whole value after the clip.
        const int32_t n = span.clipped;
        start = _mm_setr_epi32(clipFixed(lane<DEPTH>(left), lane<DEPTH>(step), n),
                               clipInteger24_8(lane<BLUE>(left), lane<BLUE>(step), n),
                               clipInteger24_8(lane<GREEN>(left), lane<GREEN>(step), n),
                               clipInteger24_8(lane<RED>(left), lane<RED>(step), n));
    }

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    AttributeLanes<4> lanes(start, step);
    forEachGroup(
        span.xL, span.xR - span.xL,
        [&](int32_t offset, __m128i inSpan) {
            // Lanes strictly nearer than what is stored.
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, lanes.of[DEPTH]), inSpan);
            const int passing = laneBits(nearer);
            if (passing != 0) {
                maskedWrite(colorAt + offset,
                            gouraudPixels(lanes.of[BLUE], lanes.of[GREEN], lanes.of[RED]), nearer);
                maskedWrite(depthAt + offset, lanes.of[DEPTH], nearer);
            }
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
