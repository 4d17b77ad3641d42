// Frame pipeline: start-up builds, the Tab rebuild and renderFrame.
#pragma once

#include <cstdint>

#include "state/state.h"

// Start-up builds in their fixed order (model, normals, lights, maps, textures).
void buildScene();
// What Tab does, with the time-stamp counter's low 16 bits given.
void rebuildLights(uint16_t seed);
// Clears, turns, projects and hands every face to the mode's rasterizer.
void renderFrame();

// Round to nearest, ties to even; anything outside int16 becomes -32768.
int16_t roundToInt16(double value);
