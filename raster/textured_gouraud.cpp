// Mode 5: the stripe texture modulated channel by channel by Gouraud colours.
// Six attributes, all carried and handed over in 24.8. Each pixel's values are
// start + i * step and its depth test is its own, so the span draws its pixels
// four at a time with the same results as one by one.
#include "raster/edge_walk.h"
#include "raster/map_light_walk.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

// Lanes on the edges and across the span: depth and the colours in the
// first vector, the texture pair in the second.
enum FirstLane { DEPTH, BLUE, GREEN, RED };
enum SecondLane { TEX_U, TEX_V };

void laneValues(const TexturedGouraudEnd& e, __m128i lanes[2]) {
    lanes[0] = _mm_setr_epi32(e.depth, e.blue, e.green, e.red);
    lanes[1] = _mm_setr_epi32(e.u, e.v, 0, 0);
}

SPINLAB_ALWAYS_INLINE inline void texturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
                                        const __m128i b[2], const uint32_t* texture,
                                        uint32_t* color, int32_t* depth);

}  // namespace

void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3], uint32_t* color,
                                 int32_t* depth) {
    __m128i raw[3][2];
    for (int i = 0; i < 3; ++i) {
        raw[i][0] = _mm_setr_epi32(gv[i].screenZ, gv[i].blue, gv[i].green, gv[i].red);
        raw[i][1] = _mm_setr_epi32(sphereCoordValue(uv[i].u), sphereCoordValue(uv[i].v), 0, 0);
    }
    TriVertex<2> v[3];
    if (!sortedVertices(pts, raw, v)) return;

    Side<2> start[3], step[3];
    setupEdges24_8(v, start, step);
    walkSides(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB) {
                        texturedGouraudSpan(y, spanX(sideA.x24_8), spanX(sideB.x24_8), sideA.a,
                                            sideB.a, texture, color, depth);
                    });
}

void drawTexturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const TexturedGouraudEnd& endA,
                             const TexturedGouraudEnd& endB, const uint32_t* texture,
                             uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    __m128i a[2], b[2];
    laneValues(endA, a);
    laneValues(endB, b);
    texturedGouraudSpan(y, xA, xB, a, b, texture, color, depth);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void texturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
                                        const __m128i b[2], const uint32_t* texture,
                                        uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(xA, xB, span)) return;
    const SpanEnds<2> ends = spanEnds<2>(span, a, b);

    // (aR - aL) / dx for all six; the clip advances each exactly.
    const Reciprocal dx = lengthReciprocal(span.dx);
    __m128i start[2], step[2];
    for (int k = 0; k < 2; ++k) {
        step[k] = spanStepsFixed(ends.left[k], ends.right[k], dx);
        start[k] = ends.left[k];
        if (span.clipped != 0) [[unlikely]] {
            start[k] = _mm_add_epi32(start[k], mulLanes(step[k], span.clipped));
        }
    }

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;

    // depth and colours, then the texture pair
    AttributeLanes<4> lanes(start[0], step[0]);
    AttributeLanes<2> second(start[1], step[1]);
    forEachGroup(
        span.xL, span.xR - span.xL,
        [&](int32_t offset, __m128i inSpan) {
            // lanes strictly nearer than what is stored
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(stored, lanes.of[DEPTH]), inSpan);
            const int passing = laneBits(pass);
            if (passing != 0) {
                // texel bytes times the colour bytes, fourth byte 255
                const __m128i texel =
                    gather4(texture, mapIndex4(second.of[TEX_U], second.of[TEX_V]));
                const __m128i shade = gouraudPixels(lanes.of[BLUE], lanes.of[GREEN], lanes.of[RED]);
                const __m128i pixels = _mm_or_si128(
                    byteProduct4(texel, shade), _mm_set1_epi32(static_cast<int32_t>(ALPHA_OPAQUE)));
                maskedWrite(depthAt + offset, lanes.of[DEPTH], pass);
                maskedWrite(colorAt + offset, pixels, pass);
            }
        },
        [&] {
            lanes.next();
            second.next();
        },
        [&](int32_t pixels) {
            lanes.shift(pixels);
            second.shift(pixels);
        });
}

}  // namespace
