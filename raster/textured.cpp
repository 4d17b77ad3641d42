// Affine textured triangles (modes 2 and 4): map coordinates and depth
// interpolated in 24.8, nearest texel, written unchanged.
#include "raster/edge_walk.h"
#include "raster/face_record.h"
#include "raster/raster.h"
#include "raster/span.h"
#include "raster/spans.h"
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

// Carries a triangle from setup to row drawing. It holds the map's address, not its texels, so the
// map must outlive the record.
struct TexturedFace {
    TriangleSetup<1> triangle;
    const uint32_t* map;
};

SPINLAB_ALWAYS_INLINE inline void texturedSpan(const RenderTarget& target, int16_t y,
                                               const Side<1>& a, const Side<1>& b,
                                               const uint32_t* map);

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
    // The type named here must be the one setUpTexturedTriangle stored.
    const TexturedFace& textured = recordOf<TexturedFace>(face);
    walkRows(textured.triangle, target,
             [&](int16_t y, const Side<1>& sideA, const Side<1>& sideB)
                 SPINLAB_ALWAYS_INLINE { texturedSpan(target, y, sideA, sideB, textured.map); });
}

void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth) {
    drawWholeFace([&](FaceSetup& f) { return setUpTexturedTriangle(map, pts, uv, z, f); },
                  drawTexturedTriangleRows, wholeScreen(color, depth));
}

void drawTexturedSpan(int16_t y, int16_t xA, int16_t xB, const TexturedSpanEnd& a,
                      const TexturedSpanEnd& b, const uint32_t* map, uint32_t* color,
                      int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // The ends are already in 24.8 and go in unscaled: 2.5 arrives as 640. No coordinatesOffMap
    // test runs on this path; the mask in mapIndex4 alone keeps the reads inside the map.
    const __m128i endA[1] = {_mm_setr_epi32(a.u24_8, a.v24_8, a.z24_8, 0)};
    const __m128i endB[1] = {_mm_setr_epi32(b.u24_8, b.v24_8, b.z24_8, 0)};
    texturedSpan(wholeScreen(color, depth), y, sideAt(xA, endA), sideAt(xB, endB), map);
}

namespace {

SPINLAB_ALWAYS_INLINE inline void texturedSpan(const RenderTarget& target, int16_t y,
                                               const Side<1>& a, const Side<1>& b,
                                               const uint32_t* map) {
    SpanLanes<1> s;
    // An empty or wholly off-screen span ends here, before s.range is used to address any pixels.
    if (!setupSpan<1, SPANS>(a, b, target.width, s)) return;
    const SpanPixels p = spanPixels(target, y, s.range);
    // Lane j holds the start plus j steps. With u starting at 512 and a step of 64 the lanes are
    // 512, 576, 640 and 704, all column 2; next() adds 256 to each, giving column 3 for the first.
    AttributeLanes<3> lanes(s.start[0], s.step[0]);
    forEachGroup(
        s.range.xL, p.length, p.rowWidth,
        [&](int32_t offset, __m128i inSpan) {
            drawGroup(p, offset, lanes.of[DEPTH], inSpan, [&](const GroupTest&) {
                // The texel becomes the pixel as it is, fourth byte included.
                return gather4(map, mapIndex4(lanes.of[U], lanes.of[V]));
            });
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

}  // namespace
