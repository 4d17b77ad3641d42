// Affine textured triangles (modes 2 and 4): map coordinates and depth
// interpolated in 24.8, nearest texel, written unchanged.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/span_sides.h"
#include "raster/texels.h"

namespace {

// Attribute lanes, on the edges and across the span: u, v, depth.
enum Attribute { U, V, DEPTH };
// The 3 is the number of lanes in use; the fourth is filled with 0 wherever a vector is built.
constexpr EdgeSteps<1> EDGES = {EdgeStep::Exact24_8, {EdgeStep::Exact24_8}, {3}};
constexpr SpanSteps<1> SPANS = {{SpanStep::Exact}, {3}};

// Any coordinate negative (as signed 16) or past the map: the face is not drawn.
bool coordinatesOffMap(const MapCoord uv[3]) {
    for (int i = 0; i < 3; ++i) {
        // The cast makes a stored 65535 count as -1, so it is refused as negative.
        const int16_t u = static_cast<int16_t>(uv[i].u), v = static_cast<int16_t>(uv[i].v);
        if (u < 0 || u >= MAP_SIZE || v < 0 || v >= MAP_SIZE) return true;
    }
    return false;
}

struct TexturedPixels {
    using Lanes = GroupLanes<AttributeLanes<3>>;
    const uint32_t* map;

    static __m128i depth(const Lanes& lanes) { return lanes.first.of[DEPTH]; }
    __m128i color(const Lanes& lanes, const GroupTest&, __m128i) const {
        return gather4(map, mapIndex4(lanes.first.of[U], lanes.first.of[V]));
    }
};

}  // namespace

bool setUpTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                           const int16_t z[3], FaceSetup& face) {
    return setUpRecord<TexturedFace>(face, [&](TexturedFace& f) {
        // A false from this lambda means the face is not drawn, so the coordinates are tested
        // before any of the record is filled.
        if (coordinatesOffMap(uv)) return false;
        __m128i raw[3][1];
        // The lane order must follow Attribute. Vertex values go in as whole numbers and are
        // scaled by the edge setup, unlike the ends in drawTexturedSpan.
        for (int i = 0; i < 3; ++i) raw[i][0] = _mm_setr_epi32(uv[i].u, uv[i].v, z[i], 0);
        f.map = map;
        return setupTriangle<1, EDGES>(pts, raw, f.triangle);
    });
}

void drawTexturedTriangleRows(const FaceSetup& face, RenderTarget target) {
    const TexturedFace& textured = recordOf<TexturedFace>(face);
    const TexturedPixels work{textured.map};
    walkRows(textured.triangle, target,
             [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB)
                 SPINLAB_ALWAYS_INLINE { drawSpan<1, SPANS>(target, y, sideA, sideB, work); });
}

void drawTexturedSpanSides(const RenderTarget& target, int16_t y, const Side<1>& a,
                           const Side<1>& b, const uint32_t* map) {
    drawSpan<1, SPANS>(target, y, a, b, TexturedPixels{map});
}
