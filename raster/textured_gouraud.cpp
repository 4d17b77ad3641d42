// Mode 5: the stripe texture modulated channel by channel by Gouraud colours.
// Six attributes, all carried and handed over in 24.8. Each pixel's values are
// start + i * step and its depth test is its own, so the span draws its pixels
// four at a time with the same results as one by one.
#include "raster/map_raster.h"

namespace {

// Lanes on the edges and across the span: depth and the colours in the
// first vector, the texture pair in the second.
enum FirstLane { DEPTH, BLUE, GREEN, RED };
enum SecondLane { TEX_U, TEX_V };

// floor(t * m / 256) per channel, m = floor(channel / 256) saturated to
// 0..255 (only wrapped input leaves that range); fourth byte 255.
uint32_t modulate(uint32_t texel, int32_t blue24_8, int32_t green24_8, int32_t red24_8) {
    const __m128i zero = _mm_setzero_si128();
    // channel integers, saturated to bytes, widened back to 16-bit lanes
    const __m128i m32 =
        _mm_srai_epi32(_mm_setr_epi32(blue24_8, green24_8, red24_8, 0), FRAC_BITS_24_8);
    const __m128i m16 = _mm_packs_epi32(m32, m32);
    const __m128i m = _mm_unpacklo_epi8(_mm_packus_epi16(m16, m16), zero);
    // texel bytes widened, multiplied, upper byte kept, narrowed
    const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(texel)), zero);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(t, m), PRODUCT_SHIFT);
    const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
    return (bgr & 0x00FFFFFFu) | ALPHA_OPAQUE;
}

void laneValues(const TexturedGouraudEnd& e, __m128i lanes[2]) {
    lanes[0] = _mm_setr_epi32(e.depth, e.blue, e.green, e.red);
    lanes[1] = _mm_setr_epi32(e.u, e.v, 0, 0);
}

SPINLAB_INLINE void texturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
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
    walkTriangle<2>(v[0].y, v[1].y, v[2].y, start, step,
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

SPINLAB_INLINE void texturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const __m128i a[2],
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
        },
        [&](int32_t i) {
            const __m128i at0 = _mm_add_epi32(start[0], mulLanes(step[0], i));
            const __m128i at1 = _mm_add_epi32(start[1], mulLanes(step[1], i));
            const int32_t z24_8 = lane<DEPTH>(at0);
            if (z24_8 < depthAt[i]) {
                depthAt[i] = z24_8;
                colorAt[i] = modulate(texture[mapIndex(lane<TEX_U>(at1), lane<TEX_V>(at1))],
                                      lane<BLUE>(at0), lane<GREEN>(at0), lane<RED>(at0));
            }
        });
}

}  // namespace
