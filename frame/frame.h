// Frame pipeline: start-up builds, the Tab rebuild and renderFrame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state.h"

// Start-up builds in their fixed order (model, normals, lights, maps,
// textures), from the stored lights and the generator's stored state.
void buildScene();
// The same with another 3DS file, which must have passed validateModel3ds.
void buildSceneFrom(const uint8_t* model, size_t size);
// What Tab does, with the time-stamp counter's low 16 bits given.
void rebuildLights(uint16_t seed);
// Clears, turns, projects and hands every face to the mode's rasterizer.
void renderFrame();

// Round to nearest, ties to even; anything outside int16 becomes -32768.
int16_t roundToInt16(double value);
