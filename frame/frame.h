// Frame pipeline: the start-up builds and renderFrame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state.h"

// Start-up builds in their fixed order: the model, its normals, then the
// lighting subsystem's builds (buildLighting).
void buildScene();
// The same with another 3DS file, which must have passed validateModel3ds.
void buildSceneFrom(const uint8_t* model, size_t size);
// Clears, turns, projects and hands every face to the mode's rasterizer.
void renderFrame();
