/*
 * Gives seven triangle routines and one line routine empty bodies, so calls to them link but read
 * and write no buffer.
 */
#include "raster/raster.h"
// A parameter type that differs from the declaration would define a separate overload, leaving
// callers of the declared one unresolved at link time.
void drawFlatTriangle(const ScreenPoint*, const int16_t*, uint32_t, uint32_t*, int32_t*) {}
void drawGouraudTriangle(const ScreenPoint*, const GouraudVertex*, uint32_t*, int32_t*) {}
void drawTexturedTriangle(const uint32_t*, const ScreenPoint*, const MapCoord*, const int16_t*, uint32_t*, int32_t*) {}
void drawTexturedGouraudTriangle(const uint32_t*, const ScreenPoint*, const GouraudVertex*, const MapCoord*, uint32_t*, int32_t*) {}
// Here and in both bump routines the int32_t pointer precedes the writable uint32_t one, the
// reverse of the routines above.
void drawTextureLightTriangle(const ScreenPoint*, const MapCoord*, const MapCoord*, const int16_t*, int32_t*, uint32_t*, const uint32_t*, const uint32_t*) {}
void drawBumpTriangle(const ScreenPoint*, const MapCoord*, const MapCoord*, const int16_t*, int32_t*, uint32_t*, const uint32_t*, const uint8_t*) {}
void drawBumpTexturedTriangle(const ScreenPoint*, const MapCoord*, const MapCoord*, const int16_t*, int32_t*, const uint32_t*, const MapCoord*, uint32_t*, const uint32_t*, const uint8_t*) {}
void drawShadedLine(const LineVertex&, const LineVertex&, uint32_t*, int32_t*) {}
