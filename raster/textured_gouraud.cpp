// Mode 5: the stripe texture modulated channel by channel by Gouraud colours.
// Six attributes, all carried and handed over in 24.8. Each pixel's values are
// start + i * step and its depth test is its own, so the span draws its pixels
// four at a time with the same results as one by one.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/span_sides.h"
#include "raster/texels.h"

namespace {

// Lanes on the edges and across the span: depth and the colours in the
// first vector, the texture pair in the second.
enum FirstLane { DEPTH, BLUE, GREEN, RED };
enum SecondLane { TEX_U, TEX_V };
constexpr EdgeSteps<2> EDGES = {
    EdgeStep::Exact24_8, {EdgeStep::Exact24_8, EdgeStep::Exact24_8}, {4, 2}};
constexpr SpanSteps<2> SPANS = {{SpanStep::Exact, SpanStep::Exact}, {4, 2}};

struct TexturedGouraudPixels {
    using Lanes = GroupLanes<AttributeLanes<4>, AttributeLanes<2>>;
    const uint32_t* texture;

    static __m128i depth(const Lanes& lanes) { return lanes.first.of[DEPTH]; }
    // texel bytes times the colour bytes, fourth byte 255
    __m128i color(const Lanes& lanes, const GroupTest&, __m128i) const {
        const __m128i* c = lanes.first.of;
        const __m128i texel =
            gather4(texture, mapIndex4(lanes.second.of[TEX_U], lanes.second.of[TEX_V]));
        const __m128i shade = gouraudPixels(c[BLUE], c[GREEN], c[RED]);
        return _mm_or_si128(byteProduct4(texel, shade),
                            _mm_set1_epi32(static_cast<int32_t>(ALPHA_OPAQUE)));
    }
};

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
    const TexturedGouraudPixels work{textured.texture};
    walkRows(textured.triangle, target,
             [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB)
                 SPINLAB_ALWAYS_INLINE { drawSpan<2, SPANS>(target, y, sideA, sideB, work); });
}

void drawTexturedGouraudSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a,
                                  const Side<2>& b, const uint32_t* texture) {
    drawSpan<2, SPANS>(target, y, a, b, TexturedGouraudPixels{texture});
}
