// The byte layout of a ColorBuffer pixel, and of every map texel: blue,
// green, red, fourth byte, in memory order. What presents or writes a
// picture reads the channels here.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t pixelBlue(uint32_t pixel) {
    return static_cast<uint8_t>(pixel);
}
constexpr uint8_t pixelGreen(uint32_t pixel) {
    return static_cast<uint8_t>(pixel >> 8);
}
constexpr uint8_t pixelRed(uint32_t pixel) {
    return static_cast<uint8_t>(pixel >> 16);
}

// Pixels as bytes red, green, blue (3 * count of them); the fourth byte,
// which is no colour, is left out.
inline void pixelsToRgb(const uint32_t* pixels, size_t count, uint8_t* rgb) {
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i + 0] = pixelRed(pixels[i]);
        rgb[3 * i + 1] = pixelGreen(pixels[i]);
        rgb[3 * i + 2] = pixelBlue(pixels[i]);
    }
}

// One pixel as the word whose bytes in memory are red, green, blue and an
// opaque alpha: what a canvas takes.
constexpr uint32_t pixelToRgba(uint32_t pixel) {
    return pixelRed(pixel) | (uint32_t{pixelGreen(pixel)} << 8) |
           (uint32_t{pixelBlue(pixel)} << 16) | 0xFF000000u;
}
