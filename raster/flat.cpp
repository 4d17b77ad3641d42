// Flat triangles (mode 0): one colour per face, depth interpolated in 16.16.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/span_sides.h"
#include "raster/texels.h"

namespace {

// The one attribute lane: the depth, in 16.16 on the edges and across the span.
constexpr EdgeSteps<1> EDGES = {EdgeStep::Exact24_8, {EdgeStep::Exact16_16}, {1}};
constexpr SpanSteps<1> SPANS = {{SpanStep::Exact}, {1}};

// One colour: every group is written, as read where the test fails.
struct FlatPixels {
    using Lanes = GroupLanes<ValueLanes>;
    static constexpr bool EVERY_GROUP = true;
    __m128i pixel;  // in a register: the pixel writes could alias the record

    static __m128i depth(const Lanes& lanes) { return lanes.first.of; }
    __m128i color(const Lanes&, const GroupTest&, __m128i) const { return pixel; }
};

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
    const FlatPixels work{flat.pixel};
    walkRows(flat.triangle, target,
             [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB)
                 SPINLAB_ALWAYS_INLINE { drawSpan<1, SPANS>(target, y, sideA, sideB, work); });
}

void drawFlatSpanSides(const RenderTarget& target, int16_t y, const Side<1>& a, const Side<1>& b,
                       uint32_t faceColor) {
    drawSpan<1, SPANS>(target, y, a, b,
                       FlatPixels{_mm_set1_epi32(static_cast<int32_t>(faceColor | ALPHA_OPAQUE))});
}
