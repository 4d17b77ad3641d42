// PNG output for the render tool, present only where libpng was found at
// configure time (SPINLAB_PNG_OUTPUT).
#pragma once

#include <cstdint>
#include <string>

#include "render/output_file.h"

#ifndef SPINLAB_PNG_OUTPUT
#define SPINLAB_PNG_OUTPUT 0
#endif

constexpr bool PNG_OUTPUT_BUILT = SPINLAB_PNG_OUTPUT != 0;

enum class PngPixels : uint8_t { Grey8 = 1, Rgb8 = 3 };  // value: bytes per pixel

// Writes width x height pixels, rows top to bottom, to an opened output; the
// caller commits it. Returns why it failed (the system's reason, or
// libpng's where the system gave none), empty on success.
// Defined only when PNG_OUTPUT_BUILT; call it under `if constexpr`.
std::string writePng(OutputFile& out, const uint8_t* pixels, int width, int height,
                     PngPixels format);
