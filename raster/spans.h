// The design's span routines, one per rasterizer: each draws one span of row
// y of the 800 x 450 screen, the pixels between the two side ends (either
// order), depth-tested and clipped to the screen, through the same drawSpan
// as its rasterizer's rows (raster/whole_screen.cpp). The rows reach
// drawSpan directly; only the tests call these.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "state/state.h"

// Depths in full 16.16; every drawn pixel gets faceColor with fourth byte 255.
void drawFlatSpan(int16_t y, int16_t xA, int16_t xB, int32_t depthA16_16, int32_t depthB16_16,
                  uint32_t faceColor, uint32_t* color, int32_t* depth);

// One side end of a Gouraud span: depth in full 24.8, colours as integers.
struct GouraudSpanEnd {
    int32_t z24_8;
    int32_t blue, green, red;
};
void drawGouraudSpan(int16_t y, int16_t xA, int16_t xB, const GouraudSpanEnd& a,
                     const GouraudSpanEnd& b, uint32_t* color, int32_t* depth);

// One side end of a textured span: coordinates and depth in full 24.8.
struct TexturedSpanEnd {
    int32_t u24_8, v24_8, z24_8;
};
void drawTexturedSpan(int16_t y, int16_t xA, int16_t xB, const TexturedSpanEnd& a,
                      const TexturedSpanEnd& b, const uint32_t* map, uint32_t* color,
                      int32_t* depth);

// One end of a textured Gouraud span, every value 24.8.
struct TexturedGouraudEnd {
    int32_t blue, green, red, u, v, depth;
};
void drawTexturedGouraudSpan(int16_t y, int16_t xA, int16_t xB, const TexturedGouraudEnd& endA,
                             const TexturedGouraudEnd& endB, const uint32_t* texture,
                             uint32_t* color, int32_t* depth);

// One end of a span of modes 6 and 3, every value 24.8: the pair of the
// mode's own map (the stripes in mode 6, the bump map in mode 3), the
// light-spot pair of the turned normal and the depth.
struct MapLightEnd {
    int32_t mapU, mapV, normalU, normalV, depth;
};
// Reads maps.lightSpot and maps.stripes.
void drawTextureLightSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                          const MapLightEnd& endB, const RasterMaps& maps, uint32_t* color,
                          int32_t* depth);
// Reads maps.lightSpot and maps.bump.
void drawBumpSpan(int16_t y, int16_t xA, int16_t xB, const MapLightEnd& endA,
                  const MapLightEnd& endB, const RasterMaps& maps, uint32_t* color, int32_t* depth);

// One end of a bump-mapped lit textured span, every value 24.8.
struct BumpTexturedEnd {
    int32_t bumpU, bumpV, normalU, normalV, texU, texV, depth;
};
// Reads all three maps.
void drawBumpTexturedSpan(int16_t y, int16_t xA, int16_t xB, const BumpTexturedEnd& endA,
                          const BumpTexturedEnd& endB, const RasterMaps& maps, uint32_t* color,
                          int32_t* depth);
