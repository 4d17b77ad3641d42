// Mode 5: the stripe texture modulated channel by channel by Gouraud colours.
// Six attributes, all carried and handed over in 24.8. Each pixel's values are
// start + i * step and its depth test is its own, so the span draws its pixels
// four at a time with the same results as one by one.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/spans.h"
#include "raster/texels.h"

namespace {

// Lanes on the edges and across the span: depth and the colours in the
// first vector, the texture pair in the second.
enum FirstLane { DEPTH, BLUE, GREEN, RED };
enum SecondLane { TEX_U, TEX_V };
constexpr EdgeSteps<2> EDGES = {
    EdgeStep::Exact24_8, {EdgeStep::Exact24_8, EdgeStep::Exact24_8}, {4, 2}};
constexpr SpanSteps<2> SPANS = {{SpanStep::Exact, SpanStep::Exact}, {4, 2}};

struct TexturedGouraudFace {
    TriangleSetup<2> triangle;
    const uint32_t* texture;
};

SPINLAB_ALWAYS_INLINE inline void texturedGouraudSpan(const RenderTarget& target, int16_t y,
                                                      const Side<2>& a, const Side<2>& b,
                                                      const uint32_t* texture);

}  // namespace

bool setUpTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                  const GouraudVertex gv[3], const MapCoord uv[3],
                                  FaceSetup& face) {
    return setUpRecord<TexturedGouraudFace>(face, [&](TexturedGouraudFace& f) {
        __m128i raw[3][2];
        for (int i = 0; i < 3; ++i) {
            raw[i][0] = _mm_setr_epi32(gv[i].screenZ, gv[i].blue, gv[i].green, gv[i].red);
            raw[i][1] = _mm_setr_epi32(sphereCoordValue(uv[i].u), sphereCoordValue(uv[i].v), 0, 0);
        }
        f.texture = texture;
        return setupTriangle<2, EDGES>(pts, raw, f.triangle);
    });
}

void drawTexturedGouraudTriangleRows(const FaceSetup& face, RenderTarget target) {
    const TexturedGouraudFace& textured = recordOf<TexturedGouraudFace>(face);
    walkRows(textured.triangle, target,
             [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB) SPINLAB_ALWAYS_INLINE {
                 texturedGouraudSpan(target, y, sideA, sideB, textured.texture);
             });
}

void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3], uint32_t* color,
                                 int32_t* depth) {
    drawWholeFace(
        [&](FaceSetup& f) { return setUpTexturedGouraudTriangle(texture, pts, gv, uv, f); },
        drawTexturedGouraudTriangleRows, wholeScreen(color, depth));
}

void drawTexturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const TexturedGouraudEnd& endA,
                             const TexturedGouraudEnd& endB, const uint32_t* texture,
                             uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    const __m128i a[2] = {_mm_setr_epi32(endA.depth, endA.blue, endA.green, endA.red),
                          _mm_setr_epi32(endA.u, endA.v, 0, 0)};
    const __m128i b[2] = {_mm_setr_epi32(endB.depth, endB.blue, endB.green, endB.red),
                          _mm_setr_epi32(endB.u, endB.v, 0, 0)};
    texturedGouraudSpan(wholeScreen(color, depth), y, sideAt(xA, a), sideAt(xB, b), texture);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void texturedGouraudSpan(const RenderTarget& target, int16_t y,
                                                      const Side<2>& a, const Side<2>& b,
                                                      const uint32_t* texture) {
    SpanLanes<2> s;
    if (!setupSpan<2, SPANS>(a, b, target.width, s)) return;
    const SpanPixels p = spanPixels(target, y, s.range);
    // depth and colours, then the texture pair
    AttributeLanes<4> lanes(s.start[0], s.step[0]);
    AttributeLanes<2> second(s.start[1], s.step[1]);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) {
            drawGroup(p, offset, lanes.of[DEPTH], inSpan, [&](const GroupTest&) {
                // texel bytes times the colour bytes, fourth byte 255
                const __m128i texel =
                    gather4(texture, mapIndex4(second.of[TEX_U], second.of[TEX_V]));
                const __m128i shade = gouraudPixels(lanes.of[BLUE], lanes.of[GREEN], lanes.of[RED]);
                return _mm_or_si128(byteProduct4(texel, shade),
                                    _mm_set1_epi32(static_cast<int32_t>(ALPHA_OPAQUE)));
            });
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
