// RGB PNG output for the render tool.
#pragma once

#include <cstdint>

// Writes width x height pixels of 8-bit RGB rows; false on any failure.
bool writePngRgb(const char* path, const uint8_t* rgb, int width, int height);
