// Mode 5: the stripe texture modulated channel by channel by Gouraud colours.
// Six attributes, all carried and handed over in 24.8; the span draws one
// pixel at a time.
#include "raster/map_raster.h"

namespace {

enum Attr { BLUE, GREEN, RED, TEX_U, TEX_V, DEPTH, ATTR_COUNT };

TexturedGouraudEnd spanEnd(const EdgeValues<ATTR_COUNT>& side) {
    return {side.a[BLUE], side.a[GREEN], side.a[RED], side.a[TEX_U], side.a[TEX_V], side.a[DEPTH]};
}

// floor(t * m / 256) per channel, m = floor(channel / 256) saturated to
// 0..255 (only wrapped input leaves that range); fourth byte 255.
uint32_t modulate(uint32_t texel, __m128i colour24_8) {
    const __m128i zero = _mm_setzero_si128();
    // channel integers, saturated to bytes, widened back to 16-bit lanes
    const __m128i m32 = _mm_srai_epi32(colour24_8, FRAC_BITS_24_8);
    const __m128i m16 = _mm_packs_epi32(m32, m32);
    const __m128i m = _mm_unpacklo_epi8(_mm_packus_epi16(m16, m16), zero);
    // texel bytes widened, multiplied, upper byte kept, narrowed
    const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(texel)), zero);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(t, m), PRODUCT_SHIFT);
    const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
    return (bgr & 0x00FFFFFFu) | ALPHA_OPAQUE;
}

}  // namespace

void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3], uint32_t* color,
                                 int32_t* depth) {
    TriVertex<ATTR_COUNT> v[3];
    for (int i = 0; i < 3; ++i) {
        v[i].point = pts[i];
        v[i].x = pointX(pts[i]);
        v[i].y = pointY(pts[i]);
        v[i].a[BLUE] = gv[i].blue;
        v[i].a[GREEN] = gv[i].green;
        v[i].a[RED] = gv[i].red;
        v[i].a[TEX_U] = sphereCoordValue(uv[i].u);
        v[i].a[TEX_V] = sphereCoordValue(uv[i].v);
        v[i].a[DEPTH] = gv[i].screenZ;
    }
    sortByY(v);
    if (rejectTriangle(v[0].point, v[1].point, v[2].point)) return;

    EdgeValues<ATTR_COUNT> start[3], step[3];
    for (int e = 0; e < 3; ++e) {
        const TriVertex<ATTR_COUNT>& from = v[EDGE_FROM[e]];
        const TriVertex<ATTR_COUNT>& to = v[EDGE_TO[e]];
        const int16_t dy = diff16(from.y, to.y);
        step[e].x = edgeStep24_8(from.x, to.x, dy);
        for (int k = 0; k < ATTR_COUNT; ++k) step[e].a[k] = edgeStep24_8(from.a[k], to.a[k], dy);
    }
    vertexStarts24_8(v, start);
    walkTriangle<ATTR_COUNT>(
        v[0].y, v[1].y, v[2].y, start, step,
        [&](int16_t y, const EdgeValues<ATTR_COUNT>& sideA, const EdgeValues<ATTR_COUNT>& sideB) {
            drawTexturedGouraudSpan(y, spanX(sideA.x), spanX(sideB.x), spanEnd(sideA),
                                    spanEnd(sideB), texture, color, depth);
        });
}

void drawTexturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const TexturedGouraudEnd& endA,
                             const TexturedGouraudEnd& endB, const uint32_t* texture,
                             uint32_t* color, int32_t* depth) {
    SpanRange r;
    if (!setupSpan(y, xA, xB, r)) return;
    const TexturedGouraudEnd& left = r.swapped ? endB : endA;
    const TexturedGouraudEnd& right = r.swapped ? endA : endB;

    const int32_t blueStep = spanStepFixed(left.blue, right.blue, r.dx);
    const int32_t greenStep = spanStepFixed(left.green, right.green, r.dx);
    const int32_t redStep = spanStepFixed(left.red, right.red, r.dx);
    const int32_t uStep = spanStepFixed(left.u, right.u, r.dx);
    const int32_t vStep = spanStepFixed(left.v, right.v, r.dx);
    const int32_t depthStep = spanStepFixed(left.depth, right.depth, r.dx);

    // blue, green, red in lanes 0-2, stepped together (wrap-around adds)
    __m128i colour24_8 = _mm_setr_epi32(clipFixed(left.blue, blueStep, r.clipped),
                                        clipFixed(left.green, greenStep, r.clipped),
                                        clipFixed(left.red, redStep, r.clipped), 0);
    const __m128i colourStep = _mm_setr_epi32(blueStep, greenStep, redStep, 0);
    int32_t u24_8 = clipFixed(left.u, uStep, r.clipped);
    int32_t v24_8 = clipFixed(left.v, vStep, r.clipped);
    int32_t depth24_8 = clipFixed(left.depth, depthStep, r.clipped);

    const int32_t rowStart = y * SCREEN_WIDTH;
    for (int32_t p = rowStart + r.xL; p < rowStart + r.xR; ++p) {
        if (depth24_8 < depth[p]) {
            depth[p] = depth24_8;
            color[p] = modulate(texture[mapIndex(u24_8, v24_8)], colour24_8);
        }
        colour24_8 = _mm_add_epi32(colour24_8, colourStep);
        u24_8 = wrapAdd(u24_8, uStep);
        v24_8 = wrapAdd(v24_8, vStep);
        depth24_8 = wrapAdd(depth24_8, depthStep);
    }
}
