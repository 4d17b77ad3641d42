// PNG output for the render tool, present only where libpng was found at
// configure time (SPINLAB_PNG_OUTPUT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifndef SPINLAB_PNG_OUTPUT
#define SPINLAB_PNG_OUTPUT 0
#endif

constexpr bool PNG_OUTPUT_BUILT = SPINLAB_PNG_OUTPUT != 0;

// Grey16: each sample two bytes, the high byte first, as PNG stores it.
enum class PngPixels : uint8_t { Grey8 = 1, Grey16 = 2, Rgb8 = 3 };  // value: bytes per pixel

// Every row filtered by Sub (each byte less the same channel of the pixel to
// its left) and deflated at level 4: measured on the modes' frames, 3 to 4
// times as fast as libpng's default (every filter tried on every row, level
// 6), and within a few per cent of its size (the README has the figures).
constexpr int PNG_ZLIB_LEVEL = 4;

// Encodes PNG files into memory. Everything an encoding needs, libpng's and
// zlib's working memory and room for the largest file of a picture size, is
// reserved once, before the frames: an encoding allocates nothing.
// Defined only when PNG_OUTPUT_BUILT; call it under `if constexpr`.
class PngEncoder {
  public:
    PngEncoder() = default;
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
    PngEncoder(PngEncoder&&) = default;
    PngEncoder& operator=(PngEncoder&&) = default;

    // Room for pictures up to width x height of the format; false when the
    // memory is refused.
    bool reserve(int width, int height, PngPixels format);
    // Encodes width x height pixels, rows top to bottom, each row `rowBytes`
    // from the last; the file is then bytes(). Returns libpng's reason for
    // a fault, empty on success.
    std::string encode(const uint8_t* pixels, int width, int height, size_t rowBytes,
                       PngPixels format);
    const std::vector<uint8_t>& bytes() const { return file_; }

    // libpng's allocations, served from the arena (for its callbacks).
    void* allocate(size_t size);
    // The encoded bytes as libpng hands them over.
    void append(const uint8_t* data, size_t size);

  private:
    std::vector<uint8_t> arena_;
    size_t arenaUsed_ = 0;
    std::vector<uint8_t> file_;
};
