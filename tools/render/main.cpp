// spinlab-render (and spinlab-render-sse2): the null platform. It runs the same start-up builds,
// key routine and renderFrame as the programs, and writes the buffers to files instead of a window.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/options.h"
#include "app/shell.h"
#include "common/fnv1a.h"
#include "frame/frame.h"
#include "frame/modes.h"
#include "lighting/lighting.h"
#include "model/model.h"
#include "render/output_file.h"
#include "render/png_writer.h"
#include "render/sheet.h"
#include "render/system_headers.h"
#include "state/pixels.h"
#include "state/state.h"

namespace {

// The executable's own name in this build, from CMake: it heads every
// message and the version line.
const char* const TOOL = SPINLAB_PROGRAM_NAME;
const char* const STDOUT_NAME = "-";
constexpr long LAST_FRAME = TURN_FRAMES - 1;
constexpr long LAST_TAB_SEED = std::numeric_limits<uint16_t>::max();

// An output file name whose %d or %0Nd (at most one) is the frame counter;
// %% is a percent sign. Parsed once, when the option is taken.
struct FramePattern {
    std::string text;           // as given; empty when the option is not given
    std::string before, after;  // the literal text around the conversion, %% undone
    bool hasFrame = false;
    int width = 0;  // N of %0Nd: the least digits, zero-padded

    bool given() const { return !text.empty(); }
    std::string expand(int frame) const {
        if (!hasFrame) return before;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*d", width, frame);
        return before + digits + after;
    }
};

// Refuses anything but one %d or %0Nd after a '%' (%% aside) rather than
// handing it to printf.
OptionError parseFramePattern(const std::string& text, FramePattern& out) {
    const OptionError refused = "the file name may hold only one %d or %0Nd";
    FramePattern p;
    p.text = text;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string& literal = p.hasFrame ? p.after : p.before;
        if (text[i] != '%') {
            literal += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < text.size() && text[j] == '0') {
            ++j;
            if (j >= text.size() || text[j] < '1' || text[j] > '9') return refused;
            width = text[j] - '0';
            ++j;
        }
        if (j >= text.size() || text[j] != 'd' || p.hasFrame) return refused;
        p.hasFrame = true;
        p.width = width;
        i = j;
    }
    out = p;
    return {};
}

struct Options {
    SceneOptions scene;
    int firstFrame = 0;
    int lastFrame = 0;
    bool frameGiven = false, framesGiven = false;
    std::vector<uint16_t> tabs;
    FramePattern png, color, depth;
    FramePattern sheet;  // taken like the others, but written under the name as given
    std::string maps, dumpModel;
    bool hash = false;
    bool digest = false;
    bool mapsPng = false;
};

#ifdef __EMSCRIPTEN__
// Emscripten's isatty calls every standard stream a terminal; node knows.
EM_JS(int, nodeStdoutIsTerminal, (), { return require('tty').isatty(1) ? 1 : 0; });
#endif

bool stdoutIsTerminal() {
#ifdef _WIN32
    // _isatty is true for every character device, NUL among them; only a
    // console has a console mode.
    const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    DWORD mode = 0;
    return out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
#elif defined(__EMSCRIPTEN__)
    return nodeStdoutIsTerminal() != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

std::string modeList() {
    std::string text;
    for (int m = 0; m < MODE_COUNT; ++m) {
        const ModeDescription& mode = describeMode(static_cast<RenderMode>(m));
        text += std::to_string(m) + (mode.sameOnEveryProcessor ? " same " : " varies ") +
                mode.name + "\n";
    }
    return text;
}

std::string versionText() {
    char line[128];
    formatVersionLine(line, sizeof line, TOOL);
    return std::string(line) + "\n";
}

// An output file name: not empty, at most one frame conversion.
OptionRow fileRow(const char* name, const std::string& help, bool needsPng, FramePattern& target) {
    return {name, "FILE", help, [needsPng, &target](const char* file) -> OptionError {
                if (!*file) return "empty file name";
                if (needsPng && !PNG_OUTPUT_BUILT) return "PNG output is not in this build";
                return parseFramePattern(file, target);
            }};
}

OptionRow flagRow(const char* name, const std::string& help, bool& target) {
    return {name, nullptr, help, [&target](const char*) -> OptionError {
                target = true;
                return {};
            }};
}

OptionTable toolOptions(Options& o, const OptionTable& self) {
    const SheetLayout grid = sheetLayout(MODE_COUNT);
    const std::string pngNote = "(if this build has PNG output)";
    OptionTable t = sceneOptionRows(o.scene);
    const OptionTable own = {
        wholeNumberRow("--frame", "F", "frame counter {range} (default 0)", 0, LAST_FRAME,
                       [&o](long f) {
                           o.firstFrame = o.lastFrame = static_cast<int>(f);
                           o.frameGiven = true;
                       }),
        {"--frames", "A..B",
         withRange("render every frame counter from A to B ({range}), in order", 0, LAST_FRAME),
         [&o](const char* text) -> OptionError {
             const std::string value = text;
             const size_t dots = value.find("..");
             long a = 0, b = 0;
             if (dots == std::string::npos ||
                 !parseWholeNumber(value.substr(0, dots).c_str(), 0, LAST_FRAME, a) ||
                 !parseWholeNumber(value.substr(dots + 2).c_str(), 0, LAST_FRAME, b)) {
                 return "expected A..B with A and B from 0 to " + std::to_string(LAST_FRAME);
             }
             if (a > b) return "the first frame comes after the last";
             o.firstFrame = static_cast<int>(a);
             o.lastFrame = static_cast<int>(b);
             o.framesGiven = true;
             return {};
         }},
        wholeNumberRow(
            "--band-rows", "R",
            "rows per band when several threads draw a frame, {range}\n"
            "(default " +
                std::to_string(DEFAULT_BAND_ROWS) + "); every height gives the same image",
            1, MAX_PICTURE_SIDE, [](long rows) { setFrameBandRows(static_cast<int>(rows)); }),
        wholeNumberRow(
            "--tab", "SEED",
            "one Tab press with time-stamp low bits SEED ({range});\nrepeatable, applied in order",
            0, LAST_TAB_SEED, [&o](long seed) { o.tabs.push_back(static_cast<uint16_t>(seed)); }),
        fileRow("--png", "colour buffer as an RGB PNG " + pngNote, true, o.png),
        fileRow("--color",
                "raw colour buffer, W x H x 4 bytes of the --size picture\n"
                "(blue, green, red, fourth)",
                false, o.color),
        fileRow("--depth",
                "raw depth buffer, W x H little-endian int32\n"
                "(with several frames, FILE holds one %d or %03d for the frame;\n"
                "FILE '-' streams the frames to standard output, one after another)",
                false, o.depth),
        flagRow("--hash", "print FNV-1a 64 hashes of both buffers per frame", o.hash),
        flagRow("--digest",
                "print one line for the whole run: FNV-1a 64 over every\n"
                "frame's colour buffer one after another, likewise depth",
                o.digest),
        fileRow("--sheet",
                "PNG contact sheet of all " + std::to_string(MODE_COUNT) +
                    " modes at the first frame, " + std::to_string(grid.columns) + " x " +
                    std::to_string(grid.rows) + " tiles\n" + pngNote,
                true, o.sheet),
        {"--maps", "DIR",
         "write light_sphere.bgra, light_spot.bgra, stripes.bgra, bump.u8\n(DIR and missing "
         "parents are made)",
         [&o](const char* dir) -> OptionError {
             if (!*dir) return "empty file name";
             o.maps = dir;
             return {};
         }},
        {"--maps-png", nullptr,
         "with --maps, also light_sphere.png, light_spot.png, stripes.png\n"
         "(RGB) and bump.png (grey), if this build has PNG output",
         [&o](const char*) -> OptionError {
             if (!PNG_OUTPUT_BUILT) return "PNG output is not in this build";
             o.mapsPng = true;
             return {};
         }},
        {"--dump-model", "FILE", "write the embedded 3DS file and exit (no other output)",
         [&o](const char* file) -> OptionError {
             if (!*file) return "empty file name";
             o.dumpModel = file;
             return {};
         }},
        printRow(TOOL, "--list-modes",
                 "print the modes, one line each: NUMBER same|varies NAME;\n"
                 "same: this build draws the mode alike on every processor,\n"
                 "varies: its images differ between processor makers",
                 modeList),
        printRow(TOOL, "--help", "this text",
                 [&self] {
                     return std::string("usage: ") + TOOL +
                            " [options]\n"
                            "Renders frames of the turning torus knot without a display.\n\n" +
                            formatOptionHelp(self) +
                            "Without an output option the frames are rendered and discarded.\n" +
                            (PNG_OUTPUT_BUILT
                                 ? "PNG output is in this build.\n"
                                 : "PNG output is not in this build (built without libpng).\n");
                 }),
        printRow(TOOL, "--version", "the version and the renderer's instruction set", versionText),
    };
    t.insert(t.end(), own.begin(), own.end());
    return t;
}

// What no single option can check: how they go together.
void checkCombinations(const Options& o) {
    if (o.frameGiven && o.framesGiven)
        usageError(TOOL, "--frames", "give either --frame or --frames");
    if (o.mapsPng && o.maps.empty()) usageError(TOOL, "--maps-png", "needs --maps DIR");
    if (!o.dumpModel.empty()) {
        const struct {
            const char* option;
            bool given;
        } outputs[] = {{"--hash", o.hash},           {"--digest", o.digest},
                       {"--png", o.png.given()},     {"--color", o.color.given()},
                       {"--depth", o.depth.given()}, {"--sheet", o.sheet.given()},
                       {"--maps", !o.maps.empty()}};
        for (const auto& output : outputs) {
            if (output.given) {
                usageError(
                    TOOL, "--dump-model",
                    std::string("writes the model and nothing else; leave out ") + output.option);
            }
        }
    }
    if (o.sheet.given() && o.framesGiven) {
        usageError(TOOL, "--sheet",
                   "the sheet shows one frame; give --frame F instead of --frames");
    }
    // Several frames into one file would leave only the last.
    const int frames = o.lastFrame - o.firstFrame + 1;
    const struct {
        const char* option;
        const FramePattern& file;
        bool mayStream;
    } perFrame[] = {
        {"--png", o.png, false}, {"--color", o.color, true}, {"--depth", o.depth, true}};
    for (const auto& output : perFrame) {
        if (frames > 1 && output.file.given() &&
            !(output.mayStream && output.file.text == STDOUT_NAME) && !output.file.hasFrame) {
            usageError(TOOL, output.option,
                       std::to_string(frames) +
                           " frames into one file; put %d or %03d in its name for the frame");
        }
    }
    // Standard output carries one stream: the raw colour frames, the raw
    // depth frames or the hash lines.
    const bool colorOut = o.color.text == STDOUT_NAME, depthOut = o.depth.text == STDOUT_NAME;
    if (colorOut && depthOut)
        usageError(TOOL, "--depth", "--color already streams to standard output");
    if ((colorOut || depthOut) && o.hash)
        usageError(TOOL, "--hash", "standard output already carries the raw frames");
    if ((colorOut || depthOut) && o.digest) {
        usageError(TOOL, "--digest", "standard output already carries the raw frames");
    }
    if ((colorOut || depthOut) && stdoutIsTerminal()) {
        usageError(TOOL, colorOut ? "--color" : "--depth",
                   "standard output is a terminal; redirect it to a file or pipe");
    }
}

Options parseOptions(int argc, char** argv) {
    Options o;
    // --help lists the table it belongs to: its row holds the variable the
    // table is then stored in.
    OptionTable table;
    table = toolOptions(o, table);
    parseCommandLine(TOOL, table, argc, argv);
    checkCombinations(o);
    return o;
}

// The whole file or nothing: a fault leaves what the name held before.
void writeFile(const std::string& path, const void* data, size_t size) {
    const std::string why = writeWholeFile(path, data, size);
    if (!why.empty()) fail(TOOL, path + ": " + why);
}

#ifdef _WIN32
void writeStandardOutput(const void* data, size_t size) {
    errno = 0;
    if (std::fwrite(data, 1, size, stdout) != size)
        fail(TOOL, "standard output: " + systemReason(errno));
}
#else
// Straight to the descriptor: a pipe may be non-blocking (node makes its
// own so), and a full one then refuses with EAGAIN until the reader drains
// it, which stdio would report as a failed write.
void writeStandardOutput(const void* data, size_t size) {
    if (std::fflush(stdout) != 0) fail(TOOL, "standard output: " + systemReason(errno));
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        errno = 0;
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<size_t>(written);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (errno != EINTR) {
            fail(TOOL, "standard output: " + systemReason(errno));
        }
    }
}
#endif

// A file, or standard output for "-".
void writeOutput(const std::string& path, const void* data, size_t size) {
    if (path == STDOUT_NAME) {
        writeStandardOutput(data, size);
        return;
    }
    writeFile(path, data, size);
}

void writePngOrFail(const std::string& path, const uint8_t* pixels, int width, int height,
                    PngPixels format) {
    if constexpr (PNG_OUTPUT_BUILT) {
        OutputFile out(path);
        std::string why = out.open() ? writePng(out, pixels, width, height, format) : out.reason();
        if (why.empty() && !out.commit()) why = out.reason();
        if (!why.empty()) {
            out.abandon();  // fail() ends the process without destructors
            fail(TOOL, path + ": " + why);
        }
    }
}

// Used only where PNG output is built; clang warns of it otherwise.
[[maybe_unused]] std::vector<uint8_t> colorAsRgb() {
    std::vector<uint8_t> rgb(picturePixels() * 3);
    pixelsToRgb(ColorBuffer, picturePixels(), rgb.data());
    return rgb;
}

// Every mode at one frame, in the grid the mode count gives.
void writeSheet(const FramePattern& file, int frame) {
    const std::string& path = file.text;
    const Sheet sheet = renderSheet(MODE_COUNT, frame);
    writePngOrFail(path, sheet.rgb.data(), sheet.width, sheet.height, PngPixels::Rgb8);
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
            writePngOrFail(dir + "/" + m.name, rgb.data(), MAP_SIZE, MAP_SIZE, PngPixels::Rgb8);
        }
        writePngOrFail(dir + "/bump.png", BumpMap, MAP_SIZE, MAP_SIZE, PngPixels::Grey8);
    }
}

void writeMaps(const std::string& dir, bool pictures) {
    // The C++ libraries disagree on what a file in the folder's place is
    // (EEXIST or ENOTDIR), so it is told apart first.
    std::error_code error;
    if (std::filesystem::exists(dir, error) && !std::filesystem::is_directory(dir, error)) {
        fail(TOOL, dir + ": is a file, not a folder");
    }
    std::filesystem::create_directories(dir, error);
    if (error) fail(TOOL, dir + ": " + error.message());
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

    buildSceneOrExit(TOOL, o.scene);
    // The null platform: Tab and the keypad go through the programs' own key
    // routine, only with the seed given instead of the time-stamp counter.
    for (const uint16_t seed : o.tabs) applyKeyWithSeed(AppKey::Tab, seed);
    applyStartView(o.scene);
    sizePictureOrExit(TOOL, o.scene);
    startDrawingThreads(o.scene);

    if (!o.maps.empty()) writeMaps(o.maps, o.mapsPng);
    if (o.sheet.given()) writeSheet(o.sheet, o.firstFrame);

    // The digest of a run equals FNV-1a 64 over its streamed frames.
    Fnv1a64Pair digest;  // colour in a, depth in b
    const int mode = o.scene.mode;
    for (int frame = o.firstFrame; frame <= o.lastFrame; ++frame) {
        renderState.frameCounter = static_cast<uint32_t>(frame);
        renderFrame();
        if (o.digest) digest = fnv1a64Pair(ColorBuffer, DepthBuffer, pictureBytes(), digest);
        if (o.hash) {
            const Fnv1a64Pair hash = fnv1a64Pair(ColorBuffer, DepthBuffer, pictureBytes());
            const std::string line = "mode " + std::to_string(mode) + " frame " +
                                     std::to_string(frame) + " color " + hex64(hash.a) + " depth " +
                                     hex64(hash.b) + "\n";
            writeStandardOutput(line.data(), line.size());
        }
        if (o.color.given()) writeOutput(o.color.expand(frame), ColorBuffer, pictureBytes());
        if (o.depth.given()) writeOutput(o.depth.expand(frame), DepthBuffer, pictureBytes());
        if constexpr (PNG_OUTPUT_BUILT) {
            if (o.png.given()) {
                const std::vector<uint8_t> rgb = colorAsRgb();
                writePngOrFail(o.png.expand(frame), rgb.data(), Picture.width, Picture.height,
                               PngPixels::Rgb8);
            }
        }
    }
    if (o.digest) {
        const std::string line = "mode " + std::to_string(mode) + " frames " +
                                 std::to_string(o.firstFrame) + ".." + std::to_string(o.lastFrame) +
                                 " color " + hex64(digest.a) + " depth " + hex64(digest.b) + "\n";
        writeStandardOutput(line.data(), line.size());
    }
    exitIfStandardOutputFailed(TOOL);
    return 0;
}
