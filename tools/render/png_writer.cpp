#include "render/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// libpng's own words for a fault, kept for when the system has none (errno 0).
struct PngFault {
    char what[128] = "libpng failed";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* fault = static_cast<PngFault*>(png_get_error_ptr(png));
    std::snprintf(fault->what, sizeof fault->what, "libpng: %s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

std::string systemReasonOr(const char* fallback) {
    return errno != 0 ? std::strerror(errno) : fallback;
}

}  // namespace

std::string writePng(const char* path, const uint8_t* pixels, int width, int height,
                     PngPixels format) {
    errno = 0;
    FILE* file = std::fopen(path, "wb");
    if (!file) return systemReasonOr("cannot create the file");
    PngFault fault;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "libpng: out of memory";
    }
    // libpng reports errors by longjmp; nothing with a destructor lives here.
    if (setjmp(png_jmpbuf(png))) {
        // A failed fwrite leaves the system's reason (a full disk) in errno.
        const std::string why = systemReasonOr(fault.what);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return why;
    }
    png_init_io(png, file);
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
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const std::string why = flushed ? "" : systemReasonOr("write failed");
    if (std::fclose(file) != 0 && flushed) return systemReasonOr("write failed");
    return why;
}
