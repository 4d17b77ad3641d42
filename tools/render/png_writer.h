// RGB PNG output for the render tool, present only where libpng was found
// at configure time (SPINLAB_PNG_OUTPUT).
#pragma once

#include <cstdint>

#ifndef SPINLAB_PNG_OUTPUT
#define SPINLAB_PNG_OUTPUT 0
#endif

constexpr bool PNG_OUTPUT_BUILT = SPINLAB_PNG_OUTPUT != 0;

// Writes width x height pixels of 8-bit RGB rows; false on any failure.
// Defined only when PNG_OUTPUT_BUILT; call it under `if constexpr`.
bool writePngRgb(const char* path, const uint8_t* rgb, int width, int height);
