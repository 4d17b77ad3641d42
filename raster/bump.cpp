// Mode 3: the light-spot map read at normal coordinates pushed by the slope of
// the bump map; also mode 7 whenever its texture pair is its bump pair, which
// is how the frame driver hands it, adding one stripe texel per pixel. The
// values of mode 6 with the bump map's pair in place of the stripes'. Each
// pixel's values are start + i * step and its depth test is its own, so the
// span draws its pixels four at a time with the same results as one by one.
#include "raster/bump_step.h"
#include "raster/face_record.h"
#include "raster/map_light.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

template <bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpSpan(const RenderTarget& target, int16_t y, const Side<2>& a,
                                           const Side<2>& b, const MapLightFace& maps);

// Textured: mode 7 with its texture pairs as its bump pairs, every step
// divided along the edges and rounded across the spans.
template <bool Textured>
SPINLAB_ALWAYS_INLINE inline bool setUpBump(const ScreenPoint pts[3], const MapCoord sphere[3],
                                            const MapCoord normal[3], const int16_t z[3],
                                            const uint32_t* lightSpot, const uint8_t* bump,
                                            const uint32_t* stripes, MapLightFace& face) {
    __m128i raw[3][2];
    mapLightVertices(sphere, normal, z, raw);
    setMaps(face, lightSpot, bump, stripes, Textured);
    return setupTriangle < 2,
           Textured ? DIVIDED_EDGES : ESTIMATED_EDGES > (pts, raw, face.triangle);
}

template <bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpRows(const MapLightFace& face, const RenderTarget& target) {
    walkRows<oneValueVectors(Textured ? DIVIDED_EDGES : ESTIMATED_EDGES)>(
        face.triangle, target,
        [&](int16_t y, const Side<2>& sideA, const Side<2>& sideB)
            SPINLAB_ALWAYS_INLINE { bumpSpan<Textured>(target, y, sideA, sideB, face); });
}

}  // namespace

void drawBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                      const int16_t z[3], int32_t* depth, uint32_t* color,
                      const uint32_t* lightSpot, const uint8_t* bump) {
    MapLightFace face;
    if (setUpBump<false>(pts, sphere, normal, z, lightSpot, bump, nullptr, face)) {
        bumpRows<false>(face, wholeScreen(color, depth));
    }
}

bool setUpBumpTriangle(const ScreenPoint pts[3], const MapCoord sphere[3], const MapCoord normal[3],
                       const int16_t z[3], const uint32_t* lightSpot, const uint8_t* bump,
                       FaceSetup& face) {
    return setUpRecord<MapLightFace>(face, [&](MapLightFace& f) {
        return setUpBump<false>(pts, sphere, normal, z, lightSpot, bump, nullptr, f);
    });
}

void drawBumpTriangleRows(const FaceSetup& face, const RenderTarget& target) {
    bumpRows<false>(recordOf<MapLightFace>(face), target);
}

void drawBumpTexturedSharedTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                    const MapCoord normal[3], const int16_t z[3], int32_t* depth,
                                    uint32_t* color, const uint32_t* lightSpot, const uint8_t* bump,
                                    const uint32_t* stripes) {
    MapLightFace face;
    if (setUpBump<true>(pts, sphere, normal, z, lightSpot, bump, stripes, face)) {
        bumpRows<true>(face, wholeScreen(color, depth));
    }
}

bool setUpBumpTexturedSharedTriangle(const ScreenPoint pts[3], const MapCoord sphere[3],
                                     const MapCoord normal[3], const int16_t z[3],
                                     const uint32_t* lightSpot, const uint8_t* bump,
                                     const uint32_t* stripes, FaceSetup& face) {
    return setUpRecord<MapLightFace>(face, [&](MapLightFace& f) {
        return setUpBump<true>(pts, sphere, normal, z, lightSpot, bump, stripes, f);
    });
}

void drawBumpTexturedSharedTriangleRows(const FaceSetup& face, const RenderTarget& target) {
    bumpRows<true>(recordOf<MapLightFace>(face), target);
}

void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const uint32_t* lightSpot, const uint8_t* bump,
                  uint32_t* color, int32_t* depth) {
    if (!rowOnScreen(y)) return;
    bumpSpan<false>(wholeScreen(color, depth), y, mapLightSide(xA, endA), mapLightSide(xB, endB),
                    {{}, lightSpot, bump, nullptr, false});
}

void drawBumpTexturedSharedSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                                const MapLightEnd& endB, const uint32_t* lightSpot,
                                const uint8_t* bump, const uint32_t* stripes, uint32_t* color,
                                int32_t* depth) {
    if (!rowOnScreen(y)) return;
    bumpSpan<true>(wholeScreen(color, depth), y, mapLightSide(xA, endA), mapLightSide(xB, endB),
                   {{}, lightSpot, bump, stripes, true});
}

namespace {

template <bool Inside, bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                             const MapLightFace& maps);

// A span's set-up, then its pixels by the word-gather bump step when its bump
// texels stay inside the map, else by the per-lane step that wraps.
template <bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpSpan(const RenderTarget& target, int16_t y, const Side<2>& a,
                                           const Side<2>& b, const MapLightFace& maps) {
    SpanLanes<2> s;
    if (!setupSpan < 2, Textured ? ROUNDED_SPANS : ESTIMATED_SPANS > (a, b, s)) return;
    const SpanPixels p = spanPixels(target, y, s.range);
    if (bumpInside(a.a[0], b.a[0], s.range.dx)) [[likely]] {
        bumpPixels<true, Textured>(p, s, maps);
    } else {
        bumpPixels<false, Textured>(p, s, maps);
    }
}

template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void bumpOnlyPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                 const uint8_t* bump, const uint32_t* lightSpot);
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void sharedPairPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                   const MapLightFace& maps);

// The pixels of a span; Inside when bumpInside holds for it.
template <bool Inside, bool Textured>
SPINLAB_ALWAYS_INLINE inline void bumpPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                             const MapLightFace& maps) {
    if constexpr (Textured) {
        sharedPairPixels<Inside>(p, s, maps);
    } else {
        bumpOnlyPixels<Inside>(p, s, maps.bump, maps.lightSpot);
    }
}

// Mode 7's pixels when its texture pair is its bump pair: the light texel
// times the stripe texel at the bump pair.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void sharedPairPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                   const MapLightFace& maps) {
    // Single pixels one by one: a group reads the maps for all four lanes.
    if (p.length < 2) {
        drawPixels(p, s, [&](__m128i at) {
            const int32_t bumpU = lane<ML_MAP_U>(at), bumpV = lane<ML_MAP_V>(at);
            uint32_t index;
            // black off the map; the texture is not read then
            if (!bumpedLightIndex(maps.bump, bumpU, bumpV, lane<ML_NORMAL_U>(at),
                                  lane<ML_NORMAL_V>(at), index)) {
                return 0u;
            }
            return byteProduct(maps.lightSpot[index], maps.stripes[mapIndex(bumpU, bumpV)]);
        });
        return;
    }
    MapLightLanes lanes(s);
    forEachGroup(
        s.range.xL, p.length,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            drawGroup(p, offset, lanes.depth.of, inSpan, [&](const GroupTest& t) {
                // black where the push leaves the map
                const __m128i* c = lanes.coords.of;
                const BumpedLight4 light =
                    Inside ? bumpedLight4Inside(maps.bump, maps.lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                                c[ML_NORMAL_U], c[ML_NORMAL_V], inSpan)
                           : bumpedLight4(maps.bump, maps.lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                          c[ML_NORMAL_U], c[ML_NORMAL_V], t.bits);
                const __m128i color = byteProduct4(
                    light.texels, gather4(maps.stripes, mapIndex4(c[ML_MAP_U], c[ML_MAP_V])));
                return _mm_and_si128(color, light.inMap);
            });
        },
        [&] { lanes.next(); }, [&](int32_t pixels) { lanes.shift(pixels); });
}

// Mode 3's pixels are written out here rather than through drawPixels and
// drawGroup: through those GCC 12 keeps fewer of the bump step's lanes in
// registers, and mode 3's frame took 2 to 4 % longer (alternating runs).
// The same values as the shared form, pixel for pixel.
template <bool Inside>
SPINLAB_ALWAYS_INLINE inline void bumpOnlyPixels(const SpanPixels& p, const SpanLanes<2>& s,
                                                 const uint8_t* bump, const uint32_t* lightSpot) {
    const __m128i coords = s.start[0], coordSteps = s.step[0];
    const int32_t depth24_8 = lane<0>(s.start[1]), depthStep = lane<0>(s.step[1]);
    uint32_t* colorAt = p.color;
    int32_t* depthAt = p.depth;
    // Short spans pixel by pixel: a group reads the maps for all four lanes.
    if (p.length < SHORT_SPAN) {
        for (int32_t i = 0; i < p.length; ++i) {
            const __m128i at = _mm_add_epi32(coords, mulLanes(coordSteps, i));
            const int32_t z24_8 = wrapAdd(depth24_8, wrapMul(depthStep, i));
            if (z24_8 < depthAt[i]) {
                uint32_t index;
                uint32_t color = 0;  // black off the map
                if (bumpedLightIndex(bump, lane<ML_MAP_U>(at), lane<ML_MAP_V>(at),
                                     lane<ML_NORMAL_U>(at), lane<ML_NORMAL_V>(at), index)) {
                    color = lightSpot[index];
                }
                colorAt[i] = color;
                depthAt[i] = z24_8;
            }
        }
        return;
    }
    AttributeLanes<4> lanes(coords, coordSteps);
    __m128i depth = laneRamp(depth24_8, depthStep);
    const __m128i depthGroupStep = _mm_set1_epi32(wrapMul(depthStep, 4));
    forEachGroup(
        s.range.xL, p.length,
        [&](int32_t offset, __m128i inSpan) SPINLAB_ALWAYS_INLINE {
            // the depth test of testGroup; a group with no nearer lane reads no map
            const __m128i stored =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt + offset));
            const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, depth), inSpan);
            const int nearerBits = laneBits(nearer);
            if (nearerBits == 0) return;
            // black where the push leaves the map
            const __m128i* c = lanes.of;
            const BumpedLight4 light =
                Inside ? bumpedLight4Inside(bump, lightSpot, c[ML_MAP_U], c[ML_MAP_V],
                                            c[ML_NORMAL_U], c[ML_NORMAL_V], inSpan)
                       : bumpedLight4(bump, lightSpot, c[ML_MAP_U], c[ML_MAP_V], c[ML_NORMAL_U],
                                      c[ML_NORMAL_V], nearerBits);
            maskedWrite(colorAt + offset, _mm_and_si128(light.texels, light.inMap), nearer);
            maskedWrite(depthAt + offset, depth, nearer);
        },
        [&] {
            lanes.next();
            depth = _mm_add_epi32(depth, depthGroupStep);
        },
        [&](int32_t pixels) {
            lanes.shift(pixels);
            depth = _mm_add_epi32(depth, _mm_set1_epi32(wrapMul(depthStep, pixels)));
        });
}

}  // namespace
