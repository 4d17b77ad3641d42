// Span routines, visible to the tests; only their own triangle routines call
// them in the renderer. Each draws pixels xL..xR-1 of row y between the two
// side ends (either order), depth-tested, clipped to the screen.
#pragma once

#include <cstdint>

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
