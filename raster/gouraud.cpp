// Gouraud triangles (mode 1): blue, green, red and depth interpolated in 24.8.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/span_sides.h"
#include "raster/texels.h"

namespace {

// Attribute lanes, on the edges and across the span: depth, blue, green, red.
enum Attribute { DEPTH, BLUE, GREEN, RED };
constexpr EdgeSteps<1> EDGES = {EdgeStep::Exact24_8, {EdgeStep::Exact24_8}, {4}};
constexpr SpanSteps<1> SPANS = {{SpanStep::Exact}, {4}};

// Colours cross from side to span as whole values (the floor of their 24.8
// value), depth in full 24.8.
inline Side<1> wholeColors(const Side<1>& side) {
    const __m128i whole = _mm_setr_epi32(-1, ~(ONE_24_8 - 1), ~(ONE_24_8 - 1), ~(ONE_24_8 - 1));
    return {side.x24_8, {_mm_and_si128(side.a[0], whole)}};
}

// Past a clip the depth moves on exactly, and each colour restarts on the
// whole value it has reached: floor(clipped * step / 256) more, the product
// formed in 64 bits, where it cannot overflow.
struct ColorClip {
    SPINLAB_ALWAYS_INLINE inline __m128i operator()(int, __m128i left, __m128i step,
                                                    int32_t clipped) const {
        const auto whole = [&](int32_t c24_8, int32_t s) {
            const int64_t advance = (static_cast<int64_t>(clipped) * s) >> FRAC_BITS_24_8;
            return wrapMul(wrapAdd(c24_8 >> FRAC_BITS_24_8, static_cast<int32_t>(advance)),
                           ONE_24_8);
        };
        return _mm_setr_epi32(wrapAdd(lane<DEPTH>(left), wrapMul(lane<DEPTH>(step), clipped)),
                              whole(lane<BLUE>(left), lane<BLUE>(step)),
                              whole(lane<GREEN>(left), lane<GREEN>(step)),
                              whole(lane<RED>(left), lane<RED>(step)));
    }
};

struct GouraudPixels {
    using Lanes = GroupLanes<AttributeLanes<4>>;
    using Clip = ColorClip;

    static __m128i depth(const Lanes& lanes) { return lanes.first.of[DEPTH]; }
    __m128i color(const Lanes& lanes, const GroupTest&, __m128i) const {
        const __m128i* c = lanes.first.of;
        return gouraudPixels(c[BLUE], c[GREEN], c[RED]);
    }
};

}  // namespace

bool setUpGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], FaceSetup& face) {
    return setUpRecord<GouraudFace>(face, [&](GouraudFace& f) {
        __m128i raw[3][1];
        for (int i = 0; i < 3; ++i) {
            raw[i][0] = _mm_setr_epi32(gv[i].screenZ, gv[i].blue, gv[i].green, gv[i].red);
        }
        return setupTriangle<1, EDGES>(pts, raw, f.triangle);
    });
}

void drawGouraudTriangleRows(const FaceSetup& face, RenderTarget target) {
    walkRows(recordOf<GouraudFace>(face).triangle, target,
             [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB) SPINLAB_ALWAYS_INLINE {
                 drawSpan<1, SPANS>(target, y, wholeColors(sideA), wholeColors(sideB),
                                    GouraudPixels{});
             });
}

void drawGouraudSpanSides(const RenderTarget& target, int16_t y, const Side<1>& a,
                          const Side<1>& b) {
    drawSpan<1, SPANS>(target, y, a, b, GouraudPixels{});
}
