#include "render/png_writer.h"

#include <png.h>

#include <cstdio>

namespace {

// libpng's own words for a fault, kept for when the output has none.
struct PngFault {
    char what[128] = "libpng failed";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* fault = static_cast<PngFault*>(png_get_error_ptr(png));
    std::snprintf(fault->what, sizeof fault->what, "libpng: %s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Every byte goes through the output, which keeps the system's reason of a
// failed write (a full disk).
void writeToOutput(png_structp png, png_bytep data, png_size_t size) {
    if (!static_cast<OutputFile*>(png_get_io_ptr(png))->write(data, size))
        png_error(png, "write failed");
}

// The output is flushed when it is committed; libpng's own flush would take
// the output for a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::string writePng(OutputFile& out, const uint8_t* pixels, int width, int height,
                     PngPixels format) {
    PngFault fault;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return "libpng: out of memory";
    }
    // libpng reports errors by longjmp; nothing with a destructor lives here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return !out.reason().empty() ? out.reason() : std::string(fault.what);
    }
    png_set_write_fn(png, &out, writeToOutput, flushNothing);
    const int colorType = format == PngPixels::Rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(format);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}
