// Flat triangles (mode 0): one colour per face, depth interpolated in 16.16.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/simd.h"
#include "raster/triangle.h"

namespace {
constexpr int DEPTH = 0;  // the only attribute
}  // namespace

void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth) {
    if (rejectTriangle(pts[0], pts[1], pts[2])) return;
    TriVertex<1> v[3];
    for (int i = 0; i < 3; ++i) v[i] = {pts[i], pointX(pts[i]), pointY(pts[i]), {z[i]}};
    sortByY(v);

    // x in 24.8, depth in 16.16; a 16-bit value times 65536 still fits in 32 bits.
    EdgeValues<1> start[3], step[3];
    for (int i = 0; i < 3; ++i) {
        start[i] = {v[i].x * ONE_24_8, {v[i].a[DEPTH] * ONE_16_16}};
    }
    for (int e = 0; e < 3; ++e) {
        const TriVertex<1>& from = v[EDGE_FROM[e]];
        const TriVertex<1>& to = v[EDGE_TO[e]];
        const int16_t dy = diff16(from.y, to.y);
        step[e] = {edgeStep24_8(from.x, to.x, dy), {edgeStep16_16(from.a[DEPTH], to.a[DEPTH], dy)}};
    }

    walkTriangle<1>(v[0].y, v[1].y, v[2].y, start, step,
                    [&](int16_t y, const EdgeValues<1>& sideA, const EdgeValues<1>& sideB) {
                        drawFlatSpan(y, spanX(sideA.x), spanX(sideB.x), sideA.a[DEPTH],
                                     sideB.a[DEPTH], faceColor, color, depth);
                    });
}

void drawFlatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16, int32_t depthB16_16,
                  uint32_t faceColor, uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(y, xA, xB, span)) return;
    const int32_t depthL16_16 = span.swapped ? depthB16_16 : depthA16_16;
    const int32_t depthR16_16 = span.swapped ? depthA16_16 : depthB16_16;
    const int32_t step16_16 = spanStepFixed(depthL16_16, depthR16_16, span.dx);
    int32_t depth16_16 = clipFixed(depthL16_16, step16_16, span.clipped);

    const uint32_t pixel = faceColor | ALPHA_OPAQUE;
    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;
    const int32_t length = span.xR - span.xL;
    const int32_t groups = length / 4;
    const int32_t remaining = length % 4;

    if (groups > 0) {
        __m128i depthLanes = laneRamp(depth16_16, step16_16);
        const __m128i depthGroupStep = groupStep(step16_16);
        const __m128i colorLanes = _mm_set1_epi32(static_cast<int32_t>(pixel));
        for (int32_t g = 0; g < groups; ++g) {
            // Lanes strictly nearer than what is stored.
            const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt));
            const __m128i nearer = _mm_cmpgt_epi32(stored, depthLanes);
            if (anyLane(nearer)) {
                maskedWrite(colorAt, colorLanes, nearer);
                maskedWrite(depthAt, depthLanes, nearer);
            }
            depthLanes = _mm_add_epi32(depthLanes, depthGroupStep);
            colorAt += 4;
            depthAt += 4;
        }
        depth16_16 = _mm_cvtsi128_si32(depthLanes);
    }

    for (int32_t i = 0; i < remaining; ++i) {
        if (depth16_16 < depthAt[i]) {
            depthAt[i] = depth16_16;
            colorAt[i] = pixel;
        }
        depth16_16 = wrapAdd(depth16_16, step16_16);
    }
}
