#include "render/png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// libpng's working memory for one image, measured: its structures (about
// 2 KiB), the compressed-data buffer set below, zlib's deflate state (about
// 262 KiB at the default window and memory level) and two rows. The arena
// holds twice that and four rows.
constexpr size_t PNG_CHUNK_BYTES = 64 << 10;  // one IDAT chunk's data
constexpr size_t ARENA_FIXED_BYTES = 768 << 10;
constexpr size_t ARENA_ALIGNMENT = 16;

size_t rowBytesOf(int width, PngPixels format) {
    return static_cast<size_t>(width) * static_cast<size_t>(format);
}

// The longest file of an image: deflate's bound for data it cannot shrink
// (zlib's own, for any window and memory level: 1/8 + 1/64 more), in chunks
// of PNG_CHUNK_BYTES with 12 bytes each around them, and the signature,
// header and end chunks.
size_t longestFile(int width, int height, PngPixels format) {
    const size_t filtered = static_cast<size_t>(height) * (rowBytesOf(width, format) + 1);
    const size_t deflated = filtered + (filtered + 7) / 8 + (filtered + 63) / 64 + 64;
    return deflated + (deflated / PNG_CHUNK_BYTES + 1) * 12 + 1024;
}

// libpng's own words for a fault.
struct PngFault {
    char what[128] = "libpng failed";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* fault = static_cast<PngFault*>(png_get_error_ptr(png));
    std::snprintf(fault->what, sizeof fault->what, "libpng: %s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

png_voidp allocateFromArena(png_structp png, png_alloc_size_t size) {
    return static_cast<PngEncoder*>(png_get_mem_ptr(png))->allocate(size);
}

// The arena is emptied as a whole once the image is written.
void freeNothing(png_structp, png_voidp) {}

void appendToFile(png_structp png, png_bytep data, png_size_t size) {
    static_cast<PngEncoder*>(png_get_io_ptr(png))->append(data, size);
}

void flushNothing(png_structp) {}

}  // namespace

bool PngEncoder::reserve(int width, int height, PngPixels format) {
    const size_t arena = ARENA_FIXED_BYTES + 4 * (rowBytesOf(width, format) + ARENA_ALIGNMENT);
    try {
        if (arena_.size() < arena) arena_.assign(arena, 0);
        file_.reserve(longestFile(width, height, format));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void* PngEncoder::allocate(size_t size) {
    const size_t start = (arenaUsed_ + ARENA_ALIGNMENT - 1) / ARENA_ALIGNMENT * ARENA_ALIGNMENT;
    if (start > arena_.size() || arena_.size() - start < size) return nullptr;  // "out of memory"
    arenaUsed_ = start + size;
    return arena_.data() + start;
}

void PngEncoder::append(const uint8_t* data, size_t size) {
    // Within the reserved room (see longestFile): no allocation.
    file_.insert(file_.end(), data, data + size);
}

std::string PngEncoder::encode(const uint8_t* pixels, int width, int height, size_t rowBytes,
                               PngPixels format) {
    file_.clear();
    arenaUsed_ = 0;
    PngFault fault;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &fault, onPngError,
                                                onPngWarning, this, allocateFromArena, freeNothing);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return "libpng: out of memory";
    }
    // libpng reports errors by longjmp; nothing with a destructor lives here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        file_.clear();
        return fault.what;
    }
    png_set_write_fn(png, this, appendToFile, flushNothing);
    png_set_compression_level(png, PNG_ZLIB_LEVEL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_buffer_size(png, PNG_CHUNK_BYTES);
    const int colorType = format == PngPixels::Rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    const int bitDepth = format == PngPixels::Grey16 ? 16 : 8;
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}
