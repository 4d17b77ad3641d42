// The design's whole-screen routines (raster/whole_screen.h) and span
// routines (raster/spans.h): each a face's set-up and rows into the whole
// 800 x 450 screen, or one span through its mode's span, after its ends are
// made sides of the walk.
#include "raster/whole_screen.h"

#include "isa/simd.h"
#include "raster/fixed_point.h"
#include "raster/raster.h"
#include "raster/span_sides.h"
#include "raster/spans.h"
#include "raster/triangle_setup.h"
#include "state/state.h"

// Binds the face's own arguments into a set-up callback, so that drawWholeFace deals only with a
// FaceSetup, the row routine of the same mode and a target. The other whole-face routines here
// follow this pattern. The set-up and the row routine must be of one mode, since the rows read
// what that set-up left in the FaceSetup.
void drawFlatTriangle(const ScreenPoint pts[3], const int16_t z[3], uint32_t faceColor,
                      uint32_t* color, int32_t* depth) {
    // wholeScreen fixes the size at SCREEN_WIDTH x SCREEN_HEIGHT and does not look at Picture, so
    // both buffers must hold 360,000 pixels whatever size the current picture has.
    drawWholeFace([&](FaceSetup& f) { return setUpFlatTriangle(pts, z, faceColor, f); },
                  drawFlatTriangleRows, wholeScreen(color, depth));
}

// There is no separate z array, because each GouraudVertex brings its own screenZ along with its
// colour.
void drawGouraudTriangle(const ScreenPoint pts[3], const GouraudVertex gv[3], uint32_t* color,
                         int32_t* depth) {
    drawWholeFace([&](FaceSetup& f) { return setUpGouraudTriangle(pts, gv, f); },
                  drawGouraudTriangleRows, wholeScreen(color, depth));
}

void drawTexturedTriangle(const uint32_t* map, const ScreenPoint pts[3], const MapCoord uv[3],
                          const int16_t z[3], uint32_t* color, int32_t* depth) {
    drawWholeFace([&](FaceSetup& f) { return setUpTexturedTriangle(map, pts, uv, z, f); },
                  drawTexturedTriangleRows, wholeScreen(color, depth));
}

// Depth comes from gv, as in drawGouraudTriangle; uv adds only the map coordinates.
void drawTexturedGouraudTriangle(const uint32_t* texture, const ScreenPoint pts[3],
                                 const GouraudVertex gv[3], const MapCoord uv[3], uint32_t* color,
                                 int32_t* depth) {
    drawWholeFace(
        [&](FaceSetup& f) { return setUpTexturedGouraudTriangle(texture, pts, gv, uv, f); },
        drawTexturedGouraudTriangleRows, wholeScreen(color, depth));
}

void drawTextureLightTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                              const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                              uint32_t* color, const uint32_t* lightSpot, const uint32_t* stripes) {
    drawWholeFace(
        [&](FaceSetup& f) {
            // The maps go in the order light spot, stripes, bump. This mode is given no bump map,
            // so that place is null.
            return setUpTextureLightTriangle(pts, sphereCoords, normalCoords, z,
                                             {lightSpot, stripes, nullptr}, f);
        },
        drawTextureLightTriangleRows, wholeScreen(color, depth));
}

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphereCoords[3],
                      const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                      uint32_t* color, const uint32_t* lightSpot, const uint8_t* bump) {
    drawWholeFace(
        [&](FaceSetup& f) {
            // Here the stripes are the absent map. The null has to stay in the middle so that bump
            // remains third.
            return setUpBumpTriangle(pts, sphereCoords, normalCoords, z, {lightSpot, nullptr, bump},
                                     f);
        },
        drawBumpTriangleRows, wholeScreen(color, depth));
}

// The stripes come before texCoords and the light spot after the colour buffer, unlike in
// drawTextureLightTriangle. Both maps are const uint32_t*, so a call that swaps them still
// compiles.
void drawBumpTexturedTriangle(const ScreenPoint pts[3], const MapCoord bumpCoords[3],
                              const MapCoord normalCoords[3], const int16_t z[3], int32_t* depth,
                              const uint32_t* stripes, const MapCoord texCoords[3], uint32_t* color,
                              const uint32_t* lightSpot, const uint8_t* bump) {
    drawWholeFace(
        [&](FaceSetup& f) {
            return setUpBumpTexturedTriangle(pts, bumpCoords, normalCoords, z, texCoords,
                                             {lightSpot, stripes, bump}, f);
        },
        drawBumpTexturedTriangleRows, wholeScreen(color, depth));
}

void drawShadedLine(const LineVertex& first, const LineVertex& second, uint32_t* color,
                    int32_t* depth) {
    drawWholeFace(
        [&](FaceSetup& f) {
            // The line's set-up takes the picture's size as arguments, which the triangle set-ups
            // do not. It must be the size wholeScreen gives the target below.
            return setUpShadedLine(first, second, SCREEN_WIDTH, SCREEN_HEIGHT, f);
        },
        drawShadedLineRows, wholeScreen(color, depth));
}

namespace {

// The walk visits only rows of the screen; a span routine checks its row.
bool rowOnScreen(int16_t y) {
    // Rows 0 to 449 pass; -1 and 450 do not. Only the row is tested: the x ends go on to the span
    // routines as they are.
    return y >= 0 && y < SCREEN_HEIGHT;
}

// A span's end as a side of the walk.
template <int V>
Side<V> sideAt(int16_t x, const __m128i (&lanes)[V]) {
    // V is deduced from the array passed in, so the number of lane vectors a caller fills also
    // picks the Side type its span routine receives.
    Side<V> side;
    // Whole pixels become 24.8, negative ones too: x = -3 gives -768. The largest int16_t, 32767,
    // gives 8,388,352, so the product always fits in 32 bits.
    side.x24_8 = x * ONE_24_8;
    for (int k = 0; k < V; ++k) side.a[k] = lanes[k];
    return side;
}

// The end of a span of modes 6 and 3 (and 7 with one pair for both maps):
// the four map coordinates, then the depth.
Side<2> mapLightSide(int16_t x, const MapLightEnd& e) {
    // The depth sits alone in lane 0 of the second vector; _mm_cvtsi32_si128 zeroes the three
    // lanes above it.
    const __m128i lanes[2] = {_mm_setr_epi32(e.mapU, e.mapV, e.normalU, e.normalV),
                              _mm_cvtsi32_si128(e.depth)};
    return sideAt(x, lanes);
}

}  // namespace

void drawFlatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16, int32_t depthB16_16,
                  uint32_t faceColor, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // A flat span varies only in depth, so one lane is filled and the colour travels beside the
    // sides as a plain argument.
    const __m128i a[1] = {_mm_cvtsi32_si128(depthA16_16)}, b[1] = {_mm_cvtsi32_si128(depthB16_16)};
    drawFlatSpanSides(wholeScreen(color, depth), y, sideAt(xA, a), sideAt(xB, b), faceColor);
}

void drawGouraudSpan(int16_t y, int16_t xA, int16_t xB, const GouraudSpanEnd& a,
                     const GouraudSpanEnd& b, uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // The ends' colours are whole values already.
    const auto lanes = [](const GouraudSpanEnd& e) {
        // The colours are scaled to 24.8 to match the depth, which already is: a blue of 200
        // becomes 51,200. The lane order is depth, blue, green, red.
        return _mm_setr_epi32(e.z24_8, wrapMul(e.blue, ONE_24_8), wrapMul(e.green, ONE_24_8),
                              wrapMul(e.red, ONE_24_8));
    };
    const __m128i endA[1] = {lanes(a)}, endB[1] = {lanes(b)};
    drawGouraudSpanSides(wholeScreen(color, depth), y, sideAt(xA, endA), sideAt(xB, endB));
}

void drawTexturedSpan(int16_t y, int16_t xA, int16_t xB, const TexturedSpanEnd& a,
                      const TexturedSpanEnd& b, const uint32_t* map, uint32_t* color,
                      int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // The fourth lane has no value to carry and is zero at both ends, so it does not change along
    // the span.
    const __m128i endA[1] = {_mm_setr_epi32(a.u24_8, a.v24_8, a.z24_8, 0)};
    const __m128i endB[1] = {_mm_setr_epi32(b.u24_8, b.v24_8, b.z24_8, 0)};
    drawTexturedSpanSides(wholeScreen(color, depth), y, sideAt(xA, endA), sideAt(xB, endB), map);
}

void drawTexturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const TexturedGouraudEnd& endA,
                             const TexturedGouraudEnd& endB, const uint32_t* texture,
                             uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // Six values need two vectors: depth and colours first, then the map coordinates. Unlike in
    // drawGouraudSpan, the colours are not scaled here, so the caller must pass them already in
    // fixed point.
    const __m128i a[2] = {_mm_setr_epi32(endA.depth, endA.blue, endA.green, endA.red),
                          _mm_setr_epi32(endA.u, endA.v, 0, 0)};
    const __m128i b[2] = {_mm_setr_epi32(endB.depth, endB.blue, endB.green, endB.red),
                          _mm_setr_epi32(endB.u, endB.v, 0, 0)};
    drawTexturedGouraudSpanSides(wholeScreen(color, depth), y, sideAt(xA, a), sideAt(xB, b),
                                 texture);
}

void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const RasterMaps& maps, uint32_t* color,
                          int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // Both ends go through mapLightSide, which gives this mode and drawBumpSpan the same lane
    // layout; they differ in the span routine and in the maps it reads.
    drawTextureLightSpanSides(wholeScreen(color, depth), y, mapLightSide(xA, endA),
                              mapLightSide(xB, endB), maps);
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const RasterMaps& maps, uint32_t* color,
                  int32_t* depth) {
    if (!rowOnScreen(y)) return;
    drawBumpSpanSides(wholeScreen(color, depth), y, mapLightSide(xA, endA), mapLightSide(xB, endB),
                      maps);
}

void drawBumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const BumpTexturedEnd& endA,
                          const BumpTexturedEnd& endB, const RasterMaps& maps, uint32_t* color,
                          int32_t* depth) {
    if (!rowOnScreen(y)) return;
    // Made once, because both branches below draw into it.
    const RenderTarget target = wholeScreen(color, depth);
    // Texture pairs that are the bump pairs: one pair of lanes for both maps.
    if (endA.texU == endA.bumpU && endA.texV == endA.bumpV && endB.texU == endB.bumpU &&
        endB.texV == endB.bumpV) {
        // All four comparisons held, so the bump pair can stand for the texture pair at both ends.
        // If even one end differed, the two pairs would part along the span and need lanes of
        // their own.
        const MapLightEnd a{endA.bumpU, endA.bumpV, endA.normalU, endA.normalV, endA.depth};
        const MapLightEnd b{endB.bumpU, endB.bumpV, endB.normalU, endB.normalV, endB.depth};
        // The last argument tells the span routine which layout the sides have. With true, the
        // depth is in lane 0 of the second vector; with false, it is in lane 2, behind the texture
        // pair. The flag and the way the sides were built must change together.
        drawBumpTexturedSpanSides(target, y, mapLightSide(xA, a), mapLightSide(xB, b), maps, true);
        return;
    }
    // Fills an array of the caller's, since a function cannot return one and sideAt needs a real
    // array to deduce its size.
    const auto lanes = [](const BumpTexturedEnd& e, __m128i out[2]) {
        out[0] = _mm_setr_epi32(e.bumpU, e.bumpV, e.normalU, e.normalV);
        // The texture pair takes lanes 0 and 1, which moves the depth to lane 2.
        out[1] = _mm_setr_epi32(e.texU, e.texV, e.depth, 0);
    };
    __m128i a[2], b[2];
    lanes(endA, a);
    lanes(endB, b);
    drawBumpTexturedSpanSides(target, y, sideAt(xA, a), sideAt(xB, b), maps, false);
}
