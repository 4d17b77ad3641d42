// Gouraud triangles (mode 1): blue, green, red and depth interpolated in 24.8.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/simd.h"
#include "raster/triangle.h"

namespace {

enum Attribute { DEPTH, BLUE, GREEN, RED, ATTRIBUTE_COUNT };

constexpr int32_t CHANNEL_MAX = 255;

// Integer part of a 24.8 channel, saturated to a byte like the group's packs.
uint32_t channelByte(int32_t channel24_8) {
    const int32_t c = channel24_8 >> FRAC_BITS_24_8;
    return static_cast<uint32_t>(c < 0 ? 0 : c > CHANNEL_MAX ? CHANNEL_MAX : c);
}

uint32_t gouraudPixel(int32_t blue24_8, int32_t green24_8, int32_t red24_8) {
    return channelByte(blue24_8) | channelByte(green24_8) << 8 | channelByte(red24_8) << 16 |
           ALPHA_OPAQUE;
}

// Four pixels from the 24.8 channel lanes: integer parts saturated to bytes,
// laid out blue, green, red, 255.
__m128i gouraudPixels(__m128i blue24_8, __m128i green24_8, __m128i red24_8) {
    // Narrow with saturation: bytes b0..b3 r0..r3 g0..g3 and four 255s.
    const __m128i alpha = _mm_set1_epi32(CHANNEL_MAX);
    const __m128i blueRed = _mm_packs_epi32(_mm_srai_epi32(blue24_8, FRAC_BITS_24_8),
                                            _mm_srai_epi32(red24_8, FRAC_BITS_24_8));
    const __m128i greenAlpha = _mm_packs_epi32(_mm_srai_epi32(green24_8, FRAC_BITS_24_8), alpha);
    const __m128i bytes = _mm_packus_epi16(blueRed, greenAlpha);
    // Interleave: (b, g) and (r, 255) byte pairs, then the pairs into pixels.
    const __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

}  // namespace

void drawGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], uint32_t* color,
                         int32_t* depth) {
    if (rejectTriangle(pts[0], pts[1], pts[2])) return;
    TriVertex<ATTRIBUTE_COUNT> v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = {pts[i],
                pointX(pts[i]),
                pointY(pts[i]),
                {gv[i].screenZ, gv[i].blue, gv[i].green, gv[i].red}};
    }
    sortByY(v);

    EdgeValues<ATTRIBUTE_COUNT> start[3], step[3];
    setupEdges24_8(v, start, step);

    // Colours cross to the span as integers (floor), depth in full 24.8.
    auto spanEnd = [](const EdgeValues<ATTRIBUTE_COUNT>& side) {
        return GouraudSpanEnd{side.a[DEPTH], side.a[BLUE] >> FRAC_BITS_24_8,
                              side.a[GREEN] >> FRAC_BITS_24_8, side.a[RED] >> FRAC_BITS_24_8};
    };
    walkTriangle<ATTRIBUTE_COUNT>(v[0].y, v[1].y, v[2].y, start, step,
                                  [&](int16_t y, const EdgeValues<ATTRIBUTE_COUNT>& sideA,
                                      const EdgeValues<ATTRIBUTE_COUNT>& sideB) {
                                      drawGouraudSpan(y, spanX(sideA.x), spanX(sideB.x),
                                                      spanEnd(sideA), spanEnd(sideB), color, depth);
                                  });
}

void drawGouraudSpan(int16_t y, int16_t xA, int16_t xB, const GouraudSpanEnd& a,
                     const GouraudSpanEnd& b, uint32_t* color, int32_t* depth) {
    SpanRange span;
    if (!setupSpan(y, xA, xB, span)) return;
    const GouraudSpanEnd& left = span.swapped ? b : a;
    const GouraudSpanEnd& right = span.swapped ? a : b;

    // Depth is stepped exactly; colours restart on a whole value after the clip.
    const int32_t zStep = spanStepFixed(left.z24_8, right.z24_8, span.dx);
    const int32_t blueStep = spanStepInteger(left.blue, right.blue, span.dx);
    const int32_t greenStep = spanStepInteger(left.green, right.green, span.dx);
    const int32_t redStep = spanStepInteger(left.red, right.red, span.dx);
    int32_t z24_8 = clipFixed(left.z24_8, zStep, span.clipped);
    int32_t blue24_8 = clipInteger24_8(left.blue, blueStep, span.clipped);
    int32_t green24_8 = clipInteger24_8(left.green, greenStep, span.clipped);
    int32_t red24_8 = clipInteger24_8(left.red, redStep, span.clipped);

    const int32_t first = y * SCREEN_WIDTH + span.xL;
    uint32_t* colorAt = color + first;
    int32_t* depthAt = depth + first;
    const int32_t length = span.xR - span.xL;
    const int32_t groups = length / 4;
    const int32_t remaining = length % 4;

    if (groups > 0) {
        __m128i zLanes = laneRamp(z24_8, zStep);
        __m128i blueLanes = laneRamp(blue24_8, blueStep);
        __m128i greenLanes = laneRamp(green24_8, greenStep);
        __m128i redLanes = laneRamp(red24_8, redStep);
        const __m128i zGroupStep = groupStep(zStep);
        const __m128i blueGroupStep = groupStep(blueStep);
        const __m128i greenGroupStep = groupStep(greenStep);
        const __m128i redGroupStep = groupStep(redStep);
        for (int32_t g = 0; g < groups; ++g) {
            // Lanes strictly nearer than what is stored.
            const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt));
            const __m128i nearer = _mm_cmpgt_epi32(stored, zLanes);
            if (anyLane(nearer)) {
                maskedWrite(colorAt, gouraudPixels(blueLanes, greenLanes, redLanes), nearer);
                maskedWrite(depthAt, zLanes, nearer);
            }
            // Next group: every lane four pixels on.
            zLanes = _mm_add_epi32(zLanes, zGroupStep);
            blueLanes = _mm_add_epi32(blueLanes, blueGroupStep);
            greenLanes = _mm_add_epi32(greenLanes, greenGroupStep);
            redLanes = _mm_add_epi32(redLanes, redGroupStep);
            colorAt += 4;
            depthAt += 4;
        }
        z24_8 = _mm_cvtsi128_si32(zLanes);
        blue24_8 = _mm_cvtsi128_si32(blueLanes);
        green24_8 = _mm_cvtsi128_si32(greenLanes);
        red24_8 = _mm_cvtsi128_si32(redLanes);
    }

    for (int32_t i = 0; i < remaining; ++i) {
        if (z24_8 < depthAt[i]) {
            depthAt[i] = z24_8;
            colorAt[i] = gouraudPixel(blue24_8, green24_8, red24_8);
        }
        z24_8 = wrapAdd(z24_8, zStep);
        blue24_8 = wrapAdd(blue24_8, blueStep);
        green24_8 = wrapAdd(green24_8, greenStep);
        red24_8 = wrapAdd(red24_8, redStep);
    }
}
