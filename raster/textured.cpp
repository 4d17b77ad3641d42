// Affine textured triangles (modes 2 and 4): map coordinates and depth
// interpolated in 24.8, nearest texel, written unchanged.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/simd.h"
#include "raster/triangle.h"

namespace {

enum Attribute { U, V, DEPTH, ATTRIBUTE_COUNT };

// Any coordinate negative (as signed 16) or past the map: the face is not drawn.
bool coordinatesOffMap(const MapCoord uv[3]) {
    for (int i = 0; i < 3; ++i) {
        const int16_t u = static_cast<int16_t>(uv[i].u), v = static_cast<int16_t>(uv[i].v);
        if (u < 0 || u >= MAP_SIZE || v < 0 || v >= MAP_SIZE) return true;
    }
    return false;
}

}  // namespace

void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth) {
    if (rejectTriangle(pts[0], pts[1], pts[2]) || coordinatesOffMap(uv)) return;
    TriVertex<ATTRIBUTE_COUNT> v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = {pts[i], pointX(pts[i]), pointY(pts[i]), {uv[i].u, uv[i].v, z[i]}};
    }
    sortByY(v);

    EdgeValues<ATTRIBUTE_COUNT> start[3], step[3];
    setupEdges24_8(v, start, step);

    auto spanEnd = [](const EdgeValues<ATTRIBUTE_COUNT>& side) {
        return TexturedSpanEnd{side.a[U], side.a[V], side.a[DEPTH]};
    };
    walkTriangle<ATTRIBUTE_COUNT>(v[0].y, v[1].y, v[2].y, start, step,
                                  [&](int16_t y, const EdgeValues<ATTRIBUTE_COUNT>& sideA,
                                      const EdgeValues<ATTRIBUTE_COUNT>& sideB) {
                                      drawTexturedSpan(y, spanX(sideA.x), spanX(sideB.x),
                                                       spanEnd(sideA), spanEnd(sideB), map, color,
                                                       depth);
                                  });
}

void drawTexturedSpan(int16_t y, int16_t xA, int16_t xB, const TexturedSpanEnd& a,
                      const TexturedSpanEnd& b, const uint32_t* map, uint32_t* color,
                      int32_t* depth) {
    SpanRange span;
    if (!setupSpan(y, xA, xB, span)) return;
    const TexturedSpanEnd& left = span.swapped ? b : a;
    const TexturedSpanEnd& right = span.swapped ? a : b;

    const int32_t uStep = spanStepFixed(left.u24_8, right.u24_8, span.dx);
    const int32_t vStep = spanStepFixed(left.v24_8, right.v24_8, span.dx);
    const int32_t zStep = spanStepFixed(left.z24_8, right.z24_8, span.dx);
    int32_t u24_8 = clipFixed(left.u24_8, uStep, span.clipped);
    int32_t v24_8 = clipFixed(left.v24_8, vStep, span.clipped);
    int32_t z24_8 = clipFixed(left.z24_8, zStep, span.clipped);

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;
    const int32_t length = span.xR - span.xL;
    const int32_t groups = length / 4;
    const int32_t remaining = length % 4;

    if (groups > 0) {
        __m128i uLanes = laneRamp(u24_8, uStep);
        __m128i vLanes = laneRamp(v24_8, vStep);
        __m128i zLanes = laneRamp(z24_8, zStep);
        const __m128i uGroupStep = groupStep(uStep);
        const __m128i vGroupStep = groupStep(vStep);
        const __m128i zGroupStep = groupStep(zStep);
        for (int32_t g = 0; g < groups; ++g) {
            // Lanes strictly nearer than what is stored.
            const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt));
            const __m128i nearer = _mm_cmpgt_epi32(stored, zLanes);
            if (anyLane(nearer)) {
                // Depth lanes before the fetch, texels after it: the SSE2 order,
                // which the blend of the SSE4.1 build shares (no pixel depends on it).
                maskedWrite(depthAt, zLanes, nearer);
                maskedWrite(colorAt, gather4(map, mapIndex4(uLanes, vLanes)), nearer);
            }
            // Next group: every lane four pixels on.
            uLanes = _mm_add_epi32(uLanes, uGroupStep);
            vLanes = _mm_add_epi32(vLanes, vGroupStep);
            zLanes = _mm_add_epi32(zLanes, zGroupStep);
            colorAt += 4;
            depthAt += 4;
        }
        u24_8 = _mm_cvtsi128_si32(uLanes);
        v24_8 = _mm_cvtsi128_si32(vLanes);
        z24_8 = _mm_cvtsi128_si32(zLanes);
    }

    for (int32_t i = 0; i < remaining; ++i) {
        if (z24_8 < depthAt[i]) {
            depthAt[i] = z24_8;
            colorAt[i] = map[mapIndex(u24_8, v24_8)];
        }
        u24_8 = wrapAdd(u24_8, uStep);
        v24_8 = wrapAdd(v24_8, vStep);
        z24_8 = wrapAdd(z24_8, zStep);
    }
}
