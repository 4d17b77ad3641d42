// Each mode's span between two sides of the walk into a target, drawn by the
// same drawSpan as its rows but out of line: the design's span routines
// (raster/whole_screen.cpp) draw through these. Modes 6 and 3 read the maps
// raster/raster.h names for their set-ups; mode 7 draws one pair of lanes
// for both maps when sharedPair holds, its general path otherwise.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/triangle_setup.h"

void drawFlatSpanSides(const RenderTarget& target, int16_t y, const Side<1>& a, const Side<1>& b,
                       uint32_t faceColor);
void drawGouraudSpanSides(const RenderTarget& target, int16_t y, const Side<1>& a,
                          const Side<1>& b);
void drawTexturedSpanSides(const RenderTarget& target, int16_t y, const Side<1>& a,
                           const Side<1>& b, const uint32_t* map);
void drawTexturedGouraudSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a,
                                  const Side<2>& b, const uint32_t* texture);
void drawTextureLightSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a,
                               const Side<2>& b, const RasterMaps& maps);
void drawBumpSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a, const Side<2>& b,
                       const RasterMaps& maps);
void drawBumpTexturedSpanSides(const RenderTarget& target, int16_t y, const Side<2>& a,
                               const Side<2>& b, const RasterMaps& maps, bool sharedPair);
