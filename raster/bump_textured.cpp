// Mode 7: the stripe texture multiplied byte by byte with the bump-pushed
// light-spot texel. Every edge step, x and depth included, is one 255-scaled
// single-precision division; the span draws one pixel at a time.
#include "raster/map_raster.h"

namespace {

// Grouped as the two set-up divisions take them: the bump and normal pairs,
// then the texture pair and depth (x rides in the fourth lane).
enum Attr { BUMP_U, BUMP_V, NORMAL_U, NORMAL_V, TEX_U, TEX_V, DEPTH, ATTR_COUNT };

BumpTexturedEnd spanEnd(const EdgeValues<ATTR_COUNT>& side) {
    return {side.a[BUMP_U], side.a[BUMP_V], side.a[NORMAL_U], side.a[NORMAL_V],
            side.a[TEX_U],  side.a[TEX_V],  side.a[DEPTH]};
}

// (aj - ai) / (dy / 255) for all eight values, each a true single-precision
// division rounded to nearest even; |diff| <= 32768 keeps the quotients far
// inside int32.
EdgeValues<ATTR_COUNT> edgeSteps(const TriVertex<ATTR_COUNT>& from,
                                 const TriVertex<ATTR_COUNT>& to) {
    EdgeValues<ATTR_COUNT> step = {};
    const int16_t dy = diff16(from.y, to.y);
    if (dy == 0) return step;
    const float d = static_cast<float>(dy) / static_cast<float>(EDGE_STEP_SCALE);
    auto diff = [&](int k) { return static_cast<float>(diff16(from.a[k], to.a[k])); };
    const __m128 divisor = _mm_set1_ps(d);
    // bump and normal pairs
    const __m128i maps = _mm_cvtps_epi32(_mm_div_ps(
        _mm_setr_ps(diff(BUMP_U), diff(BUMP_V), diff(NORMAL_U), diff(NORMAL_V)), divisor));
    // texture pair, depth, x
    const __m128i rest =
        _mm_cvtps_epi32(_mm_div_ps(_mm_setr_ps(diff(TEX_U), diff(TEX_V), diff(DEPTH),
                                               static_cast<float>(diff16(from.x, to.x))),
                                   divisor));
    alignas(16) int32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), maps);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), rest);
    for (int k = 0; k < ATTR_COUNT; ++k) step.a[k] = lanes[k];
    step.x = lanes[7];
    return step;
}

}  // namespace

void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3], uint32_t* color,
                              const uint32_t* lightSpot, const uint8_t* bump) {
    TriVertex<ATTR_COUNT> v[3];
    for (int i = 0; i < 3; ++i) {
        v[i].point = pts[i];
        v[i].x = pointX(pts[i]);
        v[i].y = pointY(pts[i]);
        v[i].a[BUMP_U] = sphereCoordValue(bumpCoords[i].u);
        v[i].a[BUMP_V] = sphereCoordValue(bumpCoords[i].v);
        v[i].a[NORMAL_U] = normalCoordValue(normal[i].u);
        v[i].a[NORMAL_V] = normalCoordValue(normal[i].v);
        v[i].a[TEX_U] = sphereCoordValue(texCoords[i].u);
        v[i].a[TEX_V] = sphereCoordValue(texCoords[i].v);
        v[i].a[DEPTH] = z[i];
    }
    sortByY(v);
    if (rejectTriangle(v[0].point, v[1].point, v[2].point)) return;

    const EdgeValues<ATTR_COUNT> step[3] = {edgeSteps(v[0], v[1]), edgeSteps(v[0], v[2]),
                                            edgeSteps(v[1], v[2])};
    EdgeValues<ATTR_COUNT> start[3];
    vertexStarts24_8(v, start);
    walkTriangle<ATTR_COUNT>(
        v[0].y, v[1].y, v[2].y, start, step,
        [&](int16_t y, const EdgeValues<ATTR_COUNT>& sideA, const EdgeValues<ATTR_COUNT>& sideB) {
            drawBumpTexturedSpan(y, spanX(sideA.x), spanX(sideB.x), spanEnd(sideA), spanEnd(sideB),
                                 lightSpot, bump, stripes, color, depth);
        });
}

void drawBumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const BumpTexturedEnd& endA,
                          const BumpTexturedEnd& endB, const uint32_t* lightSpot,
                          const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                          int32_t* depth) {
    SpanRange r;
    if (!setupSpan(y, xA, xB, r)) return;
    const BumpTexturedEnd& left = r.swapped ? endB : endA;
    const BumpTexturedEnd& right = r.swapped ? endA : endB;
    const int32_t n = r.clipped;

    // Every step rounded, the depth's too; starts exactly n steps in.
    const __m128i bumpStep = _mm_setr_epi32(spanStepRounded(left.bumpU, right.bumpU, r.dx),
                                            spanStepRounded(left.bumpV, right.bumpV, r.dx), 0, 0);
    const __m128i normalStep =
        _mm_setr_epi32(spanStepRounded(left.normalU, right.normalU, r.dx),
                       spanStepRounded(left.normalV, right.normalV, r.dx), 0, 0);
    const __m128i texStep = _mm_setr_epi32(spanStepRounded(left.texU, right.texU, r.dx),
                                           spanStepRounded(left.texV, right.texV, r.dx), 0, 0);
    const int32_t depthStep = spanStepRounded(left.depth, right.depth, r.dx);

    // (u, v) pairs in lanes 0 and 1, stepped together (wrap-around adds)
    __m128i bump24_8 = _mm_setr_epi32(clipFixed(left.bumpU, pairFirst(bumpStep), n),
                                      clipFixed(left.bumpV, pairSecond(bumpStep), n), 0, 0);
    __m128i normal24_8 = _mm_setr_epi32(clipFixed(left.normalU, pairFirst(normalStep), n),
                                        clipFixed(left.normalV, pairSecond(normalStep), n), 0, 0);
    __m128i tex24_8 = _mm_setr_epi32(clipFixed(left.texU, pairFirst(texStep), n),
                                     clipFixed(left.texV, pairSecond(texStep), n), 0, 0);
    int32_t depth24_8 = clipFixed(left.depth, depthStep, n);

    const int32_t rowStart = y * SCREEN_WIDTH;
    for (int32_t p = rowStart + r.xL; p < rowStart + r.xR; ++p) {
        if (depth24_8 < depth[p]) {
            uint32_t index;
            uint32_t colour = 0;  // black off the map; the texture is not read then
            if (bumpedLightIndex(bump, bump24_8, normal24_8, index)) {
                const uint32_t texel = stripes[mapIndex(pairFirst(tex24_8), pairSecond(tex24_8))];
                colour = byteProduct(lightSpot[index], texel);
            }
            color[p] = colour;
            depth[p] = depth24_8;
        }
        bump24_8 = _mm_add_epi32(bump24_8, bumpStep);
        normal24_8 = _mm_add_epi32(normal24_8, normalStep);
        tex24_8 = _mm_add_epi32(tex24_8, texStep);
        depth24_8 = wrapAdd(depth24_8, depthStep);
    }
}
