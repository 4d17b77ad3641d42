// Depth-tested shaded lines (mode 8): one pixel per step along the major
// axis, depth and colour stepped together in one four-lane 24.8 accumulator.
// The same instructions in both builds.
#include "raster/raster.h"
#include "raster/edge_walk.h"
#include "raster/fixed_point.h"
#include "raster/span.h"
#include "raster/texels.h"

namespace {

bool offScreen(const LineVertex& p) {
    return p.screenX < 0 || p.screenX >= SCREEN_WIDTH || p.screenY < 0 ||
           p.screenY >= SCREEN_HEIGHT;
}

int32_t magnitude(int32_t d) {
    return d < 0 ? -d : d;
}

// Accumulator lanes: depth, blue, green, red, each (value) * 256.
__m128i lineLanes(const LineVertex& p) {
    return _mm_setr_epi32(p.screenZ * ONE_24_8, p.blue * ONE_24_8, p.green * ONE_24_8,
                          p.red * ONE_24_8);
}

// Colour of the accumulator: integer parts of blue, green, red saturated to
// bytes; the zero lane shifted in over the depth becomes the alpha byte 0.
uint32_t lineColor(__m128i lanes24_8) {
    const __m128i channels = _mm_srli_si128(_mm_srai_epi32(lanes24_8, FRAC_BITS_24_8), 4);
    const __m128i words = _mm_packs_epi32(channels, channels);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

}  // namespace

void drawShadedLine(const LineVertex& first, const LineVertex& second, uint32_t* color,
                    int32_t* depth) {
    // Drawn whole or not at all: no clipping.
    if (offScreen(first) || offScreen(second)) return;

    // Vertical (coinciding endpoints included) and steep lines step along y;
    // horizontal, diagonal and shallow ones along x.
    const int32_t dx = second.screenX - first.screenX, dy = second.screenY - first.screenY;
    const bool majorY = dx == 0 || magnitude(dx) < magnitude(dy);

    const bool reversed = majorY ? second.screenY < first.screenY : second.screenX < first.screenX;
    const LineVertex& a = reversed ? second : first;
    const LineVertex& b = reversed ? first : second;
    const int16_t n = static_cast<int16_t>(majorY ? b.screenY - a.screenY : b.screenX - a.screenX);
    if (n == 0) return;

    const __m128i step =
        _mm_setr_epi32(edgeStep24_8(a.screenZ, b.screenZ, n), edgeStep24_8(a.blue, b.blue, n),
                       edgeStep24_8(a.green, b.green, n), edgeStep24_8(a.red, b.red, n));
    __m128i lanes = lineLanes(a);

    // Both coordinates in 24.8: the major one steps by one whole pixel, the
    // minor one by its truncated step (exactly 0 or one pixel for horizontal,
    // vertical and diagonal lines). Between two on-screen endpoints a
    // truncated step never leaves the screen.
    const int32_t minorStep24_8 =
        majorY ? edgeStep24_8(a.screenX, b.screenX, n) : edgeStep24_8(a.screenY, b.screenY, n);
    const int32_t xStep24_8 = majorY ? minorStep24_8 : ONE_24_8;
    const int32_t yStep24_8 = majorY ? ONE_24_8 : minorStep24_8;
    int32_t x24_8 = a.screenX * ONE_24_8;
    int32_t y24_8 = a.screenY * ONE_24_8;

    for (int32_t k = 0; k < n; ++k) {
        const int32_t index = (y24_8 >> FRAC_BITS_24_8) * SCREEN_WIDTH + (x24_8 >> FRAC_BITS_24_8);
        const int32_t z24_8 = _mm_cvtsi128_si32(lanes);
        if (depth[index] > z24_8) {
            depth[index] = z24_8;
            color[index] = lineColor(lanes);
        }
        lanes = _mm_add_epi32(lanes, step);
        x24_8 += xStep24_8;
        y24_8 += yStep24_8;
    }
}
