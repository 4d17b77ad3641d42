// spinlab-render: the null platform. It runs the same start-up builds, key
// routine and renderFrame as the programs, and writes the buffers to files
// instead of a window.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/shell.h"
#include "common/fnv1a.h"
#include "frame/frame.h"
#include "frame/modes.h"
#include "lighting/lighting.h"
#include "model/model.h"
#include "render/png_writer.h"
#include "state/pixels.h"
#include "state/state.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <unistd.h>
#endif

namespace {

const char* const TOOL = "spinlab-render";
constexpr size_t MAX_MODEL_BYTES = 64u << 20;  // far beyond what the mesh arrays hold

const char* const USAGE =
    "usage: spinlab-render [options]\n"
    "Renders frames of the turning torus knot without a display.\n"
    "\n"
    "  --mode M           render mode 0..8 (default 0)\n"
    "  --frame F          frame counter 0..255 (default 0)\n"
    "  --frames A..B      render every frame counter from A to B, in order\n"
    "  --zoom Z           zoom as a 32-bit float (default 3.0)\n"
    "  --zoom-keys STR    keypad presses applied after --zoom: '+' x1.2, '-' x0.8\n"
    "  --tab SEED         one Tab press with time-stamp low bits SEED (0..65535);\n"
    "                     repeatable, applied in order\n"
    "  --png FILE         colour buffer as an RGB PNG (if this build has PNG output)\n"
    "  --color FILE       raw colour buffer, 800x450x4 bytes (blue, green, red, fourth)\n"
    "  --depth FILE       raw depth buffer, 800x450 little-endian int32\n"
    "                     (with --frames, FILE may hold one %d or %03d for the frame;\n"
    "                     FILE '-' streams the frames to standard output, one after another)\n"
    "  --hash             print FNV-1a 64 hashes of both buffers per frame\n"
    "  --digest           print one line for the whole run: FNV-1a 64 over every\n"
    "                     frame's colour buffer one after another, likewise depth\n"
    "  --sheet FILE       PNG contact sheet of all nine modes at the first frame\n"
    "                     (if this build has PNG output)\n"
    "  --maps DIR         write light_sphere.bgra, light_spot.bgra, stripes.bgra, bump.u8\n"
    "  --maps-png         with --maps, also light_sphere.png, light_spot.png, stripes.png\n"
    "                     (RGB) and bump.png (grey), if this build has PNG output\n"
    "  --model FILE       read this 3DS file instead of the embedded model\n"
    "  --dump-model FILE  write the embedded 3DS file and exit\n"
    "  --help             this text\n"
    "  --version          the version and the renderer's instruction set\n"
    "Without an output option the frames are rendered and discarded.\n";

const char* const PNG_NOTE = PNG_OUTPUT_BUILT ? "PNG output is in this build.\n"
                                              : "PNG output is not in this build (built without libpng).\n";

struct Options {
    int mode = 0;
    int firstFrame = 0;
    int lastFrame = 0;
    float zoom = INITIAL_ZOOM;
    std::string zoomKeys;
    std::vector<uint16_t> tabs;
    std::string png, color, depth, sheet, maps, model, dumpModel;
    bool hash = false;
    bool digest = false;
    bool mapsPng = false;
};

const char* const STDOUT_NAME = "-";

[[noreturn]] void usageError(const char* option, const char* what) {
    std::fprintf(stderr, "%s: %s: %s (see --help)\n", TOOL, option, what);
    std::exit(2);
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", TOOL, message.c_str());
    std::exit(1);
}

// Whole-string decimal integer in lo..hi.
bool parseInt(const char* text, long lo, long hi, long& out) {
    if (!text || !*text) return false;
    if (!(*text == '-' || (*text >= '0' && *text <= '9'))) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < lo || value > hi) return false;
    out = value;
    return true;
}

int intOption(const char* option, const char* text, long lo, long hi) {
    long value = 0;
    if (!parseInt(text, lo, hi, value)) {
        char what[96];
        std::snprintf(what, sizeof what, "expected a whole number from %ld to %ld", lo, hi);
        usageError(option, what);
    }
    return static_cast<int>(value);
}

// A file name may hold one %d or %0Nd conversion for the frame counter and
// %% for a percent sign; anything else is refused rather than handed to printf.
bool checkPattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            if (j >= pattern.size() || pattern[j] < '1' || pattern[j] > '9') return false;
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != 'd') return false;
        ++conversions;
        i = j;
    }
    return conversions <= 1;
}

std::string expandPattern(const std::string& pattern, int frame) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        int width = 0;
        size_t j = i + 1;
        if (pattern[j] == '0') {
            width = pattern[j + 1] - '0';
            j += 2;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*d", width, frame);
        out += digits;
        i = j;
    }
    return out;
}

#ifdef __EMSCRIPTEN__
// Emscripten's isatty calls every standard stream a terminal; node knows.
EM_JS(int, nodeStdoutIsTerminal, (), { return require('tty').isatty(1) ? 1 : 0; });
#endif

bool stdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#elif defined(__EMSCRIPTEN__)
    return nodeStdoutIsTerminal() != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

const char* needValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc) usageError(argv[i], "missing value");
    return argv[++i];
}

Options parseOptions(int argc, char** argv) {
    Options o;
    bool frameGiven = false, framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* name = argv[i];
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            std::fputs(PNG_NOTE, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            char line[128];
            formatVersionLine(line, sizeof line, TOOL);
            std::puts(line);
            std::exit(0);
        } else if (arg == "--mode") {
            o.mode = intOption(name, needValue(argc, argv, i), 0, MODE_COUNT - 1);
        } else if (arg == "--frame") {
            o.firstFrame = o.lastFrame = intOption(name, needValue(argc, argv, i), 0, 255);
            frameGiven = true;
        } else if (arg == "--frames") {
            const std::string value = needValue(argc, argv, i);
            const size_t dots = value.find("..");
            long a = 0, b = 0;
            if (dots == std::string::npos || !parseInt(value.substr(0, dots).c_str(), 0, 255, a) ||
                !parseInt(value.substr(dots + 2).c_str(), 0, 255, b)) {
                usageError(name, "expected A..B with A and B from 0 to 255");
            }
            if (a > b) usageError(name, "the first frame comes after the last");
            o.firstFrame = static_cast<int>(a);
            o.lastFrame = static_cast<int>(b);
            framesGiven = true;
        } else if (arg == "--zoom") {
            const char* text = needValue(argc, argv, i);
            char* end = nullptr;
            errno = 0;
            const float z = std::strtof(text, &end);
            if (!*text || *end != '\0' || !std::isfinite(z)) usageError(name, "expected a finite number");
            o.zoom = z;
        } else if (arg == "--zoom-keys") {
            o.zoomKeys = needValue(argc, argv, i);
            if (o.zoomKeys.find_first_not_of("+-") != std::string::npos) {
                usageError(name, "expected a string of '+' and '-'");
            }
        } else if (arg == "--tab") {
            o.tabs.push_back(static_cast<uint16_t>(intOption(name, needValue(argc, argv, i), 0, 65535)));
        } else if (arg == "--png" || arg == "--color" || arg == "--depth") {
            const std::string file = needValue(argc, argv, i);
            if (file.empty()) usageError(name, "empty file name");
            if (arg == "--png" && !PNG_OUTPUT_BUILT) usageError(name, "PNG output is not in this build");
            if (!checkPattern(file)) usageError(name, "the file name may hold only one %d or %0Nd");
            (arg == "--png" ? o.png : arg == "--color" ? o.color : o.depth) = file;
        } else if (arg == "--sheet" || arg == "--maps" || arg == "--model" || arg == "--dump-model") {
            const std::string file = needValue(argc, argv, i);
            if (file.empty()) usageError(name, "empty file name");
            if (arg == "--sheet" && !PNG_OUTPUT_BUILT) usageError(name, "PNG output is not in this build");
            (arg == "--sheet" ? o.sheet : arg == "--maps" ? o.maps : arg == "--model" ? o.model : o.dumpModel) =
                file;
        } else if (arg == "--hash") {
            o.hash = true;
        } else if (arg == "--digest") {
            o.digest = true;
        } else if (arg == "--maps-png") {
            if (!PNG_OUTPUT_BUILT) usageError(name, "PNG output is not in this build");
            o.mapsPng = true;
        } else {
            std::fprintf(stderr, "%s: %s: unknown option (see --help)\n", TOOL, name);
            std::exit(2);
        }
    }
    if (frameGiven && framesGiven) usageError("--frames", "give either --frame or --frames");
    if (o.mapsPng && o.maps.empty()) usageError("--maps-png", "needs --maps DIR");
    // Standard output carries one stream: the raw colour frames, the raw
    // depth frames or the hash lines.
    const bool colorOut = o.color == STDOUT_NAME, depthOut = o.depth == STDOUT_NAME;
    if (colorOut && depthOut) usageError("--depth", "--color already streams to standard output");
    if ((colorOut || depthOut) && o.hash) usageError("--hash", "standard output already carries the raw frames");
    if ((colorOut || depthOut) && o.digest) {
        usageError("--digest", "standard output already carries the raw frames");
    }
    if ((colorOut || depthOut) && stdoutIsTerminal()) {
        usageError(colorOut ? "--color" : "--depth", "standard output is a terminal; redirect it to a file or pipe");
    }
    return o;
}

void writeFile(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fail(path + ": " + std::strerror(errno));
    const bool ok = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !ok) fail(path + ": write failed");
}

// A file, or standard output for "-".
void writeOutput(const std::string& path, const void* data, size_t size) {
    if (path == STDOUT_NAME) {
        if (std::fwrite(data, 1, size, stdout) != size) fail("standard output: write failed");
        return;
    }
    writeFile(path, data, size);
}

std::vector<uint8_t> readModelFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) fail(path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > MAX_MODEL_BYTES) {
            std::fclose(file);
            fail(path + ": file too large at offset " + std::to_string(MAX_MODEL_BYTES));
        }
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) fail(path + ": read failed");
    return bytes;
}

// Used only where PNG output is built; clang warns of it otherwise.
[[maybe_unused]] std::vector<uint8_t> colorAsRgb() {
    std::vector<uint8_t> rgb(static_cast<size_t>(PIXEL_COUNT) * 3);
    pixelsToRgb(ColorBuffer, PIXEL_COUNT, rgb.data());
    return rgb;
}

// 3 x 5 digit glyphs, one bit per cell, rows top to bottom.
const uint16_t DIGIT_GLYPHS[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9,
                                   0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

void drawLabel(std::vector<uint8_t>& rgb, int sheetWidth, int x0, int y0, int digit) {
    const int scale = 4, pad = 4;
    for (int y = 0; y < 5 * scale + 2 * pad; ++y) {
        for (int x = 0; x < 3 * scale + 2 * pad; ++x) {
            const int gx = (x - pad) / scale, gy = (y - pad) / scale;
            const bool on = x >= pad && y >= pad && gx < 3 && gy < 5 &&
                            ((DIGIT_GLYPHS[digit] >> (14 - (gy * 3 + gx))) & 1);
            uint8_t* p = &rgb[(static_cast<size_t>(y0 + y) * sheetWidth + x0 + x) * 3];
            p[0] = p[1] = p[2] = on ? 255 : 40;
        }
    }
}

// Nine modes in a 3 x 3 grid, each tile the frame at half size (2 x 2 mean).
void writeSheet(const std::string& path, int frame) {
    constexpr int TILE_W = SCREEN_WIDTH / 2, TILE_H = SCREEN_HEIGHT / 2;
    constexpr int SHEET_W = 3 * TILE_W, SHEET_H = 3 * TILE_H;
    std::vector<uint8_t> sheet(static_cast<size_t>(SHEET_W) * SHEET_H * 3);
    const RenderMode savedMode = renderState.renderMode;
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        renderState.renderMode = static_cast<RenderMode>(mode);
        renderState.frameCounter = static_cast<uint32_t>(frame);
        renderFrame();
        const int ox = (mode % 3) * TILE_W, oy = (mode / 3) * TILE_H;
        for (int y = 0; y < TILE_H; ++y) {
            for (int x = 0; x < TILE_W; ++x) {
                // the mean of each channel over the 2 x 2 block, red, green, blue
                int sum[3] = {};
                for (int k = 0; k < 4; ++k) {
                    uint8_t rgb[3];
                    pixelsToRgb(&ColorBuffer[(2 * y + k / 2) * SCREEN_WIDTH + 2 * x + k % 2], 1, rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
                for (int c = 0; c < 3; ++c) {
                    sheet[(static_cast<size_t>(oy + y) * SHEET_W + ox + x) * 3 + c] =
                        static_cast<uint8_t>((sum[c] + 2) / 4);
                }
            }
        }
        drawLabel(sheet, SHEET_W, ox + 6, oy + 6, mode);
    }
    renderState.renderMode = savedMode;
    if constexpr (PNG_OUTPUT_BUILT) {
        if (!writePng(path.c_str(), sheet.data(), SHEET_W, SHEET_H, PngPixels::Rgb8)) fail(path + ": PNG write failed");
    }
}

// The colour maps as RGB pictures (the fourth byte is not a colour and is
// left out), the bump map as grey.
void writeMapPictures(const std::string& dir) {
    if constexpr (PNG_OUTPUT_BUILT) {
        const struct {
            const char* name;
            const uint32_t* map;
        } colorMaps[] = {{"light_sphere.png", LightSphereMap},
                         {"light_spot.png", LightSpotMap},
                         {"stripes.png", StripeTexture}};
        std::vector<uint8_t> rgb(static_cast<size_t>(MAP_TEXELS) * 3);
        for (const auto& m : colorMaps) {
            pixelsToRgb(m.map, MAP_TEXELS, rgb.data());
            const std::string path = dir + "/" + m.name;
            if (!writePng(path.c_str(), rgb.data(), MAP_SIZE, MAP_SIZE, PngPixels::Rgb8)) {
                fail(path + ": PNG write failed");
            }
        }
        const std::string path = dir + "/bump.png";
        if (!writePng(path.c_str(), BumpMap, MAP_SIZE, MAP_SIZE, PngPixels::Grey8)) fail(path + ": PNG write failed");
    }
}

void writeMaps(const std::string& dir, bool pictures) {
    std::error_code error;
    std::filesystem::create_directory(dir, error);
    if (error) fail(dir + ": " + error.message());
    writeFile(dir + "/light_sphere.bgra", LightSphereMap, sizeof LightSphereMap);
    writeFile(dir + "/light_spot.bgra", LightSpotMap, sizeof LightSpotMap);
    writeFile(dir + "/stripes.bgra", StripeTexture, sizeof StripeTexture);
    writeFile(dir + "/bump.u8", BumpMap, sizeof BumpMap);
    if (pictures) writeMapPictures(dir);
}

}  // namespace

int main(int argc, char** argv) {
    exitUnlessProcessorRunsRenderer(TOOL);
#ifdef _WIN32
    // The C runtime would turn every "\n" on stdout into "\r\n": the hash
    // lines must read as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const Options o = parseOptions(argc, argv);

    if (!o.dumpModel.empty()) {
        writeFile(o.dumpModel, EmbeddedModel3ds, EmbeddedModel3dsSize);
        return 0;
    }

    if (o.model.empty()) {
        buildScene();
    } else {
        const std::vector<uint8_t> bytes = readModelFile(o.model);
        const ModelCheck check = validateModel3ds(bytes.data(), bytes.size());
        if (!check.ok) {
            fail(o.model + ": " + check.what + " at offset " + std::to_string(check.offset));
        }
        buildSceneFrom(bytes.data(), bytes.size());
    }
    // The null platform: Tab and the keypad go through the programs' own key
    // routine, only with the seed given instead of the time-stamp counter.
    for (const uint16_t seed : o.tabs) applyKeyWithSeed(AppKey::Tab, seed);

    renderState.renderMode = static_cast<RenderMode>(o.mode);
    renderState.zoom = o.zoom;
    for (const char key : o.zoomKeys) {
        applyKeyWithSeed(key == '+' ? AppKey::KeypadPlus : AppKey::KeypadMinus, 0);
    }

    if (!o.maps.empty()) writeMaps(o.maps, o.mapsPng);
    if (!o.sheet.empty()) writeSheet(o.sheet, o.firstFrame);

    // The digest of a run equals FNV-1a 64 over its streamed frames.
    uint64_t colorDigest = FNV1A64_OFFSET, depthDigest = FNV1A64_OFFSET;
    for (int frame = o.firstFrame; frame <= o.lastFrame; ++frame) {
        renderState.frameCounter = static_cast<uint32_t>(frame);
        renderFrame();
        if (o.digest) {
            colorDigest = fnv1a64(ColorBuffer, sizeof ColorBuffer, colorDigest);
            depthDigest = fnv1a64(DepthBuffer, sizeof DepthBuffer, depthDigest);
        }
        if (o.hash) {
            std::printf("mode %d frame %d color %s depth %s\n", o.mode, frame,
                        hex64(fnv1a64(ColorBuffer, sizeof ColorBuffer)).c_str(),
                        hex64(fnv1a64(DepthBuffer, sizeof DepthBuffer)).c_str());
        }
        if (!o.color.empty()) writeOutput(expandPattern(o.color, frame), ColorBuffer, sizeof ColorBuffer);
        if (!o.depth.empty()) writeOutput(expandPattern(o.depth, frame), DepthBuffer, sizeof DepthBuffer);
        if constexpr (PNG_OUTPUT_BUILT) {
            if (!o.png.empty()) {
                const std::string path = expandPattern(o.png, frame);
                const std::vector<uint8_t> rgb = colorAsRgb();
                if (!writePng(path.c_str(), rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT, PngPixels::Rgb8)) {
                    fail(path + ": PNG write failed");
                }
            }
        }
    }
    if (o.digest) {
        std::printf("mode %d frames %d..%d color %s depth %s\n", o.mode, o.firstFrame, o.lastFrame,
                    hex64(colorDigest).c_str(), hex64(depthDigest).c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("standard output: write failed");
    return 0;
}
