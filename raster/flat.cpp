// Flat triangles (mode 0): one colour per face, depth interpolated in 16.16.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/spans.h"
#include "raster/texels.h"

namespace {

// The one attribute lane: the depth, in 16.16 on the edges and across the span.
constexpr EdgeSteps<1> EDGES = {EdgeStep::Exact24_8, {EdgeStep::Exact16_16}, {1}};
constexpr SpanSteps<1> SPANS = {{SpanStep::Exact}, {1}};

struct FlatFace {
    TriangleSetup<1> triangle;
    __m128i pixel;  // the face colour, fourth byte 255, in every lane
};

SPINLAB_ALWAYS_INLINE inline void flatSpan(const RenderTarget& target, int16_t y, const Side<1>& a,
                                           const Side<1>& b, __m128i pixel);

}  // namespace

bool setUpFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                       FaceSetup& face) {
    return setUpRecord<FlatFace>(face, [&](FlatFace& f) {
        const __m128i raw[3][1] = {
            {_mm_cvtsi32_si128(z[0])}, {_mm_cvtsi32_si128(z[1])}, {_mm_cvtsi32_si128(z[2])}};
        f.pixel = _mm_set1_epi32(static_cast<int32_t>(faceColor | ALPHA_OPAQUE));
        return setupTriangle<1, EDGES>(pts, raw, f.triangle);
    });
}

void drawFlatTriangleRows(const FaceSetup& face, RenderTarget target) {
    const FlatFace& flat = recordOf<FlatFace>(face);
    const __m128i pixel = flat.pixel;  // in a register: the pixel writes could alias it
    walkRows(flat.triangle, target,
             [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB)
                 SPINLAB_ALWAYS_INLINE { flatSpan(target, y, sideA, sideB, pixel); });
}

void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth) {
    drawWholeFace([&](FaceSetup& f) { return setUpFlatTriangle(pts, z, faceColor, f); },
                  drawFlatTriangleRows, wholeScreen(color, depth));
}

void drawFlatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16, int32_t depthB16_16,
                  uint32_t faceColor, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    const __m128i a[1] = {_mm_cvtsi32_si128(depthA16_16)}, b[1] = {_mm_cvtsi32_si128(depthB16_16)};
    flatSpan(wholeScreen(color, depth), y, sideAt(xA, a), sideAt(xB, b),
             _mm_set1_epi32(static_cast<int32_t>(faceColor | ALPHA_OPAQUE)));
}

namespace {

SPINLAB_ALWAYS_INLINE inline void flatSpan(const RenderTarget& target, int16_t y, const Side<1>& a,
                                           const Side<1>& b, __m128i pixel) {
    SpanLanes<1> s;
    if (!setupSpan<1, SPANS>(a, b, target.width, s)) return;
    const SpanPixels p = spanPixels(target, y, s.range);
    ValueLanes depth16_16(lane<0>(s.start[0]), lane<0>(s.step[0]));
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) {
            // One colour: a group that draws nothing is written back as
            // read, cheaper than a branch the depth test would mispredict.
            const GroupTest t = testGroup(p.depth + offset, depth16_16.of, inSpan);
            writeGroup(p.color + offset, p.depth + offset, pixel, depth16_16.of, t);
        },
        [&] { depth16_16.next(); }, [&](int32_t pixels) { depth16_16.shift(pixels); });
}

}  // namespace
