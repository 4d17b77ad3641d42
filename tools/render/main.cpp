// spinlab-render (and spinlab-render-sse2): the null platform. It runs the same start-up builds,
// key routine and renderFrame as the programs, and writes the buffers to files instead of a window.
#include <cerrno>
#include <chrono>
#include <cmath>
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
#include "lighting/lighting.h"
#include "model/model.h"
#include "render/output_file.h"
#include "render/png_batch.h"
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
    FramePattern png, depthPng, color, depth;
    FramePattern sheet;  // taken like the others, but written under the name as given
    std::string maps, dumpModel;
    bool hash = false;
    bool digest = false;
    bool mapsPng = false;
    bool quiet = false;
};

#ifdef __EMSCRIPTEN__
// Emscripten's isatty calls every standard stream a terminal; node knows.
EM_JS(int, nodeIsTerminal, (int fd), { return require('tty').isatty(fd) ? 1 : 0; });
#endif

// Whether standard output (1) or standard error (2) is a terminal.
bool isTerminal(int fd) {
#ifdef _WIN32
    // _isatty is true for every character device, NUL among them; only a
    // console has a console mode.
    const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
#elif defined(__EMSCRIPTEN__)
    return nodeIsTerminal(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

bool stdoutIsTerminal() {
    return isTerminal(1);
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
        fileRow("--depth-png",
                "depth buffer as a 16-bit grey PNG " + pngNote +
                    ":\n"
                    "the frame's nearest drawn depth 65535, its farthest 1,\n"
                    "linear between, cleared pixels 0",
                true, o.depthPng),
        fileRow("--color",
                "raw colour buffer, W x H x 4 bytes of the --size picture\n"
                "(blue, green, red, fourth)",
                false, o.color),
        fileRow("--depth", "raw depth buffer, W x H little-endian int32", false, o.depth),
        flagRow("--hash", "print FNV-1a 64 hashes of both buffers per frame", o.hash),
        flagRow("--digest",
                "print one line for the whole run: FNV-1a 64 over every\n"
                "frame's colour buffer one after another, likewise depth",
                o.digest),
        flagRow("--quiet",
                "no progress line: a run of several frames shows one on\n"
                "standard error while it runs, if that is a terminal",
                o.quiet),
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
             if (dir == std::string(STDOUT_NAME))
                 return "the maps are several files, not one stream; name a folder";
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
                            "With several frames, a --png, --depth-png, --color or --depth\n"
                            "FILE holds one %d or %03d for the frame. FILE '-' is standard\n"
                            "output, for any option that writes a file: the frames one\n"
                            "after another (PNG files too, as a stream of them); one\n"
                            "option at most, and never a terminal.\n"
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
                       {"--png", o.png.given()},     {"--depth-png", o.depthPng.given()},
                       {"--color", o.color.given()}, {"--depth", o.depth.given()},
                       {"--sheet", o.sheet.given()}, {"--maps", !o.maps.empty()}};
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
    // Several frames into one file would leave only the last; standard
    // output takes them one after another.
    const int frames = o.lastFrame - o.firstFrame + 1;
    const struct {
        const char* option;
        const FramePattern& file;
    } perFrame[] = {
        {"--png", o.png}, {"--depth-png", o.depthPng}, {"--color", o.color}, {"--depth", o.depth}};
    for (const auto& output : perFrame) {
        if (frames > 1 && output.file.given() && output.file.text != STDOUT_NAME &&
            !output.file.hasFrame) {
            usageError(TOOL, output.option,
                       std::to_string(frames) +
                           " frames into one file; put %d or %03d in its name for the frame");
        }
    }
    // Standard output carries one stream: one output's files, or the hash
    // lines, never bytes to a terminal.
    const struct {
        const char* option;
        bool toStdout;
        const char* carries;
    } streams[] = {{"--color", o.color.text == STDOUT_NAME, "the raw frames"},
                   {"--depth", o.depth.text == STDOUT_NAME, "the raw frames"},
                   {"--png", o.png.text == STDOUT_NAME, "the PNG frames"},
                   {"--depth-png", o.depthPng.text == STDOUT_NAME, "the depth PNG frames"},
                   {"--sheet", o.sheet.text == STDOUT_NAME, "the sheet"},
                   {"--dump-model", o.dumpModel == STDOUT_NAME, "the model"}};
    const char* stream = nullptr;
    const char* carried = nullptr;
    for (const auto& output : streams) {
        if (!output.toStdout) continue;
        if (stream) {
            usageError(TOOL, output.option,
                       std::string(stream) + " already streams to standard output");
        }
        stream = output.option;
        carried = output.carries;
    }
    if (!stream) return;
    if (o.hash)
        usageError(TOOL, "--hash", std::string("standard output already carries ") + carried);
    if (o.digest) {
        usageError(TOOL, "--digest", std::string("standard output already carries ") + carried);
    }
    if (stdoutIsTerminal()) {
        usageError(TOOL, stream, "standard output is a terminal; redirect it to a file or pipe");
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

// Fails with the path and libpng's reason, or writes the file. Used only
// where PNG output is built; clang warns of it otherwise.
[[maybe_unused]] void writeEncoded(const std::string& path, const std::vector<uint8_t>& png,
                                   const std::string& fault) {
    if (!fault.empty()) fail(TOOL, path + ": " + fault);
    writeOutput(path, png.data(), png.size());
}

void writePngOrFail(const std::string& path, const uint8_t* pixels, int width, int height,
                    PngPixels format) {
    if constexpr (PNG_OUTPUT_BUILT) {
        PngEncoder png;
        if (!png.reserve(width, height, format)) fail(TOOL, path + ": no memory for the picture");
        const std::string fault =
            png.encode(pixels, width, height, size_t(width) * size_t(format), format);
        writeEncoded(path, png.bytes(), fault);
    }
}

// Every mode at one frame, in the grid the mode count gives.
void writeSheet(const FramePattern& file, int frame) {
    const std::string& path = file.text;  // a sheet is one file: no frame in its name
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

// One line on standard error, rewritten in place while frames are drawn:
// how many are done, the time a frame takes and the time left; then one
// line for the run.
class Progress {
  public:
    Progress(bool shown, int frames) : shown_(shown), frames_(frames) {}

    void update(int done) {
        if (!shown_ || done >= frames_) return;
        const double seconds = elapsed();
        if (seconds - lastShown_ < UPDATE_SECONDS) return;
        lastShown_ = seconds;
        const double perFrame = seconds / done;
        char line[160];
        std::snprintf(line, sizeof line, "%s: %d of %d frames, %.1f ms a frame, %s left", TOOL,
                      done, frames_, perFrame * 1e3, duration(perFrame * (frames_ - done)).c_str());
        show(line, false);
    }

    void finish() {
        if (!shown_) return;
        const double seconds = elapsed();
        char line[160];
        std::snprintf(line, sizeof line, "%s: %d frames in %s, %.1f ms a frame", TOOL, frames_,
                      duration(seconds).c_str(), seconds / frames_ * 1e3);
        show(line, true);
    }

  private:
    static constexpr double UPDATE_SECONDS = 0.1;

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    static std::string duration(double seconds) {
        char text[32];
        if (seconds < 60) {
            std::snprintf(text, sizeof text, "%.1f s", seconds);
        } else {
            const long whole = std::lround(seconds);
            std::snprintf(text, sizeof text, "%ld:%02ld min", whole / 60, whole % 60);
        }
        return text;
    }
    // Spaces cover what is left of a longer line before; no terminal
    // control sequences, which a console may not take.
    void show(const std::string& line, bool last) {
        std::string text = "\r" + line;
        if (line.size() < shownLength_) text.append(shownLength_ - line.size(), ' ');
        if (last) text += "\n";
        shownLength_ = last ? 0 : line.size();
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    const bool shown_;
    const int frames_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double lastShown_ = 0;
    size_t shownLength_ = 0;
};

// On a terminal only, for a run of several frames, unless the hash lines
// go to that terminal: they show how far it is.
bool showProgress(const Options& o) {
    const int frames = o.lastFrame - o.firstFrame + 1;
    return !o.quiet && frames > 1 && isTerminal(2) && !(o.hash && stdoutIsTerminal());
}

// The batch's frames, encoded on the drawing threads, then written in
// frame order.
[[maybe_unused]] void writePngFrames(const Options& o, PngBatch& batch) {
    if constexpr (PNG_OUTPUT_BUILT) {
        batch.encode();
        for (int slot = 0; slot < batch.size(); ++slot) {
            const PngBatch::Encoded e = batch.encoded(slot);
            if (o.png.given()) writeEncoded(o.png.expand(e.frame), e.color, e.colorFault);
            if (o.depthPng.given()) {
                writeEncoded(o.depthPng.expand(e.frame), e.depth, e.depthFault);
            }
        }
        batch.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    exitUnlessProcessorRunsRenderer(TOOL);
    // Before any file is written and any thread started.
    removeTemporariesOnSignals();
#ifdef _WIN32
    // The C runtime would turn every "\n" on stdout into "\r\n": the hash
    // lines must read as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const Options o = parseOptions(argc, argv);

    if (!o.dumpModel.empty()) {
        writeOutput(o.dumpModel, EmbeddedModel3ds, EmbeddedModel3dsSize);
        exitIfStandardOutputFailed(TOOL);
        return 0;
    }

    buildSceneOrExit(TOOL, o.scene);
    // The null platform: Tab and the keypad go through the programs' own key
    // routine, only with the seed given instead of the time-stamp counter.
    for (const uint16_t seed : o.tabs) applyKeyWithSeed(AppKey::Tab, seed);
    applyStartView(o.scene);
    sizePictureOrExit(TOOL, o.scene);
    // The drawing threads never take the signals that remove temporary files.
    holdSignals();
    startDrawingThreads(o.scene);
    releaseSignals();

    const int frames = o.lastFrame - o.firstFrame + 1;
    const bool pngFrames = o.png.given() || o.depthPng.given();
    PngBatch batch;
    if constexpr (PNG_OUTPUT_BUILT) {
        if (pngFrames && !batch.reserve(frames, o.png.given(), o.depthPng.given())) {
            fail(TOOL, "no memory for the PNG frames of a " + std::to_string(Picture.width) + "x" +
                           std::to_string(Picture.height) + " picture");
        }
    }

    if (!o.maps.empty()) writeMaps(o.maps, o.mapsPng);
    if (o.sheet.given()) writeSheet(o.sheet, o.firstFrame);

    // The digest of a run equals FNV-1a 64 over its streamed frames.
    Fnv1a64Pair digest;  // colour in a, depth in b
    const int mode = o.scene.mode;
    Progress progress(showProgress(o), frames);
    int done = 0;  // frames whose outputs are all written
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
            if (pngFrames) {
                batch.take(frame);
                if (!batch.full() && frame < o.lastFrame) continue;
                done += batch.size();
                writePngFrames(o, batch);
                progress.update(done);
                continue;
            }
        }
        progress.update(++done);
    }
    progress.finish();
    if (o.digest) {
        const std::string line = "mode " + std::to_string(mode) + " frames " +
                                 std::to_string(o.firstFrame) + ".." + std::to_string(o.lastFrame) +
                                 " color " + hex64(digest.a) + " depth " + hex64(digest.b) + "\n";
        writeStandardOutput(line.data(), line.size());
    }
    exitIfStandardOutputFailed(TOOL);
    return 0;
}
