// Depth-tested shaded lines (mode 8): one pixel per step along the major
// axis, depth and colour stepped together in one four-lane 24.8 accumulator.
// The same instructions in both builds.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/fixed_point.h"
#include "raster/raster.h"
#include "raster/texels.h"

namespace {

bool offPicture(const LineVertex& p, int32_t width, int32_t height) {
    return p.screenX < 0 || p.screenX >= width || p.screenY < 0 || p.screenY >= height;
}

int32_t magnitude(int32_t d) {
    return d < 0 ? -d : d;
}

// The accumulator's values at an end: depth, blue, green, red.
__m128i lineValues(const LineVertex& p) {
    return _mm_setr_epi32(p.screenZ, p.blue, p.green, p.red);
}

// Colour of the accumulator: integer parts of blue, green, red saturated to
// bytes; the zero lane shifted in over the depth becomes the fourth byte 0.
uint32_t lineColor(__m128i lanes24_8) {
    const __m128i channels = _mm_srli_si128(_mm_srai_epi32(lanes24_8, FRAC_BITS_24_8), 4);
    return static_cast<uint32_t>(
        _mm_cvtsi128_si32(saturatedBytes(channels, channels, channels, channels)));
}

// A line's path: n steps from the start, each one pixel along the major
// axis. Both coordinates are in 24.8: the major one steps by one whole
// pixel, the minor one by its truncated step (exactly 0 or one pixel for
// horizontal, vertical and diagonal lines). Between two on-screen endpoints
// a truncated step never leaves the screen, so no value here can overflow.
struct LinePath {
    int32_t x24_8, y24_8, xStep24_8, yStep24_8;
    int32_t n;
};

SPINLAB_ALWAYS_INLINE inline bool setUpLine(const LineVertex& first, const LineVertex& second,
                                            int32_t width, int32_t height, LineFace& line) {
    // Drawn whole or not at all: no clipping.
    if (offPicture(first, width, height) || offPicture(second, width, height)) return false;

    // Vertical (coinciding endpoints included) and steep lines step along y;
    // horizontal, diagonal and shallow ones along x.
    const int32_t dx = second.screenX - first.screenX, dy = second.screenY - first.screenY;
    const bool majorY = dx == 0 || magnitude(dx) < magnitude(dy);

    const bool reversed = majorY ? second.screenY < first.screenY : second.screenX < first.screenX;
    const LineVertex& a = reversed ? second : first;
    const LineVertex& b = reversed ? first : second;
    const int16_t n = static_cast<int16_t>(majorY ? b.screenY - a.screenY : b.screenX - a.screenX);
    if (n == 0) return false;

    // (b - a) * 256 / n of every value, truncated, through the exact
    // reciprocal of n (both ends in the picture: 1 to its width or height
    // less one): the four accumulator lanes at once.
    const Reciprocal steps = lengthReciprocal(n);
    const __m128i values = lineValues(a);
    line.lanes = _mm_slli_epi32(values, FRAC_BITS_24_8);
    line.step =
        divideLanes(_mm_slli_epi32(diff16Lanes(values, lineValues(b)), FRAC_BITS_24_8), steps);
    const int32_t minorStep24_8 = majorY ? edgeStepBy(a.screenX, b.screenX, ONE_24_8, steps)
                                         : edgeStepBy(a.screenY, b.screenY, ONE_24_8, steps);
    line.position = _mm_setr_epi32(a.screenX * ONE_24_8, a.screenY * ONE_24_8, 0, 0);
    line.positionStep =
        _mm_setr_epi32(majorY ? minorStep24_8 : ONE_24_8, majorY ? ONE_24_8 : minorStep24_8, 0, 0);
    line.n = n;
    return true;
}

// ceil(a / b) for a >= 0, b > 0.
int32_t ceilDivide(int32_t a, int32_t b) {
    return (a + b - 1) / b;
}

// The first step k that stands in row `row` or below it (rows y24_8 >> 8
// never decrease when the y step is not negative), counted in 0..n.
int32_t firstStepAtOrBelow(const LinePath& path, int32_t row) {
    const int32_t ahead = row * ONE_24_8 - path.y24_8;
    if (ahead <= 0) return 0;
    if (path.yStep24_8 == 0) return path.n;
    const int32_t k = ceilDivide(ahead, path.yStep24_8);
    return k < path.n ? k : path.n;
}

// The steps k0..k1-1 of the line whose rows lie in the band; rows move
// monotonically with k, so they are one run of steps.
void stepsInRows(const LinePath& path, int32_t firstRow, int32_t endRow, int32_t& k0, int32_t& k1) {
    if (path.yStep24_8 >= 0) {
        k0 = firstStepAtOrBelow(path, firstRow);
        k1 = firstStepAtOrBelow(path, endRow);
        return;
    }
    // Rising lines: mirrored, y -> -y - 1, row r becomes row -r - 1 exactly,
    // and the band's rows F..E-1 become -E..-F-1.
    const LinePath mirrored = {path.x24_8, -path.y24_8 - 1, path.xStep24_8, -path.yStep24_8,
                               path.n};
    k0 = firstStepAtOrBelow(mirrored, -endRow);
    k1 = firstStepAtOrBelow(mirrored, -firstRow);
}

SPINLAB_ALWAYS_INLINE inline void lineRows(const LineFace& line, const RenderTarget& target) {
    // The record's values in registers: the writes below could alias it.
    LinePath path = {lane<0>(line.position), lane<1>(line.position), lane<0>(line.positionStep),
                     lane<1>(line.positionStep), line.n};
    const __m128i step = line.step;
    uint32_t* const color = target.color;
    int32_t* const depth = target.depth;
    const int32_t pitch = target.pitch;
    __m128i lanes = line.lanes;
    int32_t k0 = 0, k1 = path.n;
    if (target.firstRow > 0 || target.endRow < target.height) {
        stepsInRows(path, target.firstRow, target.endRow, k0, k1);
        // k0 repeated steps are one multiply-add.
        lanes = _mm_add_epi32(lanes, mulLanes(step, k0));
        path.x24_8 += k0 * path.xStep24_8;
        path.y24_8 += k0 * path.yStep24_8;
    }
    int32_t x24_8 = path.x24_8, y24_8 = path.y24_8;
    const int32_t xStep24_8 = path.xStep24_8, yStep24_8 = path.yStep24_8;
    for (int32_t k = k0; k < k1; ++k) {
        const int32_t index = (y24_8 >> FRAC_BITS_24_8) * pitch + (x24_8 >> FRAC_BITS_24_8);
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

}  // namespace

bool setUpShadedLine(const LineVertex& first, const LineVertex& second, int32_t pictureWidth,
                     int32_t pictureHeight, FaceSetup& face) {
    LineFace& line = newRecord<LineFace>(face);
    face.firstRow = face.endRow = 0;
    if (!setUpLine(first, second, pictureWidth, pictureHeight, line)) return false;
    // Both ends are in the picture, and every step lies between their rows.
    face.firstRow = first.screenY < second.screenY ? first.screenY : second.screenY;
    face.endRow =
        static_cast<int16_t>((first.screenY < second.screenY ? second.screenY : first.screenY) + 1);
    return true;
}

void drawShadedLineRows(const FaceSetup& face, RenderTarget target) {
    lineRows(recordOf<LineFace>(face), target);
}
