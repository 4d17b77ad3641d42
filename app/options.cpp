/*
 * Turns a command line into SceneOptions and then into a scene ready to draw. Rows built by
 * sceneOptionRows hold a reference to the caller's SceneOptions, and parseCommandLine walks the
 * arguments and lets each matching row check and store its value there. The start-up functions
 * read those fields only afterwards, so parsing has to be finished before they run. Checks report
 * back as strings, empty for success, and the callers at the top turn a non-empty one into a line
 * on standard error and an exit.
 */
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/keys.h"
#include "app/model_file.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "model/mesh.h"
#include "model/model.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Used only to word a fault's line; readModelFile and openModelBytes test for "-" themselves.
const char* const STANDARD_INPUT = "-";

std::string formatFloat(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// --size WxH: the picture every frame is drawn into.
OptionRow pictureSizeRow(SceneOptions& o) {
    // A fresh object, so the help quotes the built-in defaults even when the caller has already
    // changed o.
    const SceneOptions defaults;
    return {
        "--size", "WxH",
        withRange("picture size in pixels, W and H each {range} (default " +
                      std::to_string(defaults.width) + "x" + std::to_string(defaults.height) + ")",
                  MIN_PICTURE_SIDE, MAX_PICTURE_SIDE),
        [&o](const char* text) -> OptionError {
            if (!parsePictureSize(text, o.width, o.height)) {
                return "expected WxH, W and H each a whole number from " +
                       std::to_string(MIN_PICTURE_SIDE) + " to " + std::to_string(MAX_PICTURE_SIDE);
            }
            return {};
        }};
}

}  // namespace

void usageError(const char* program, const std::string& option, const std::string& what) {
    std::fprintf(stderr, "%s: %s: %s (see --help)\n", program, option.c_str(), what.c_str());
    std::exit(2);
}

void fail(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(1);
}

std::string systemReason(int error, const char* fallback) {
    return error != 0 ? std::strerror(error) : fallback;
}

void exitIfStandardOutputFailed(const char* program) {
    // Cleared first so that a stale errno is not given as the reason. When only the stream's error
    // flag from an earlier write is set, errno stays 0 and the reason falls back to "write
    // failed".
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(program, "standard output: " + systemReason(errno));
}

void printAndExit(const char* program, const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        fail(program, "standard output: " + systemReason(errno));
    }
    // fwrite may only have filled the buffer, so a full disk can show up as late as this flush;
    // exiting 0 before it would hide the failure.
    exitIfStandardOutputFailed(program);
    std::exit(0);
}

// Options match as whole words, so "--mode=3" is an unknown option and "--mode 3" is the accepted
// form. Rows run in command-line order, each storing over the last: "--zoom 2 --zoom 3" leaves 3.
void parseCommandLine(const char* program, const OptionTable& table, int argc, char** argv,
                      const PositionalArgument* positional) {
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) {
            return std::strcmp(r.name, name) == 0;
        });
        if (row == table.end()) {
            // A lone "-" counts as a word, not an option, so it can reach the positional argument.
            // For an empty word the first test already fails and name[1] is not read.
            const bool optionLike = name[0] == '-' && name[1] != '\0';
            if (optionLike) usageError(program, name, "unknown option");
            // A stray word is refused where no positional argument is taken:
            // a file name left without its option must not pass unseen.
            if (!positional) {
                usageError(program, *name ? name : "\"\"",
                           "not an option (files are given with the options that take them)");
            }
            const OptionError error = positional->take(name);
            if (!error.empty()) usageError(program, *name ? name : positional->value, error);
            continue;
        }
        const char* value = nullptr;
        if (row->value) {
            if (i + 1 >= argc) usageError(program, name, "missing value");
            // The next word is the value whatever it looks like: "--zoom-keys --" means two minus
            // presses, and "--model --fit" names a file "--fit".
            value = argv[++i];
        }
        const OptionError error = row->take(value);
        if (!error.empty()) usageError(program, name, error);
    }
}

std::string formatOptionHelp(const OptionTable& table) {
    auto label = [](const OptionRow& row) {
        return std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
    };
    size_t width = 0;
    for (const OptionRow& row : table) width = std::max(width, label(row).size());
    // Two spaces before the label and two after the longest one. If that is "--zoom-keys STR" (15
    // characters), help starts after 19; "--fit" makes first 7 long and gets 12 spaces of padding.
    // The subtraction below cannot wrap, as first is always at least two shorter than indent.
    const std::string indent(2 + width + 2, ' ');
    std::string text;
    for (const OptionRow& row : table) {
        const std::string first = "  " + label(row);
        text += first + std::string(indent.size() - first.size(), ' ');
        for (const char c : row.help) text += c == '\n' ? "\n" + indent : std::string(1, c);
        text += '\n';
    }
    return text;
}

std::string withRange(const std::string& help, long lo, long hi) {
    const std::string placeholder = "{range}",
                      range = std::to_string(lo) + ".." + std::to_string(hi);
    std::string text = help;
    // Searching from the start each time still ends, because the inserted range holds no braces.
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;)
        text.replace(at, placeholder.size(), range);
    return text;
}

bool parseWholeNumber(const char* text, long lo, long hi, long& out) {
    if (!text || !*text) return false;
    // strtol would skip leading blanks and accept a plus sign; this refuses " 5" and "+5".
    if (!(*text == '-' || (*text >= '0' && *text <= '9'))) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // errno catches numbers too big for a long, *end catches trailing text such as "12a" and a
    // bare "-". out is written only after all checks pass.
    if (errno != 0 || *end != '\0' || value < lo || value > hi) return false;
    out = value;
    return true;
}

OptionRow wholeNumberRow(const char* name, const char* value, const std::string& help, long lo,
                         long hi, std::function<void(long)> store) {
    return {name, value, withRange(help, lo, hi), [lo, hi, store](const char* text) -> OptionError {
                long number = 0;
                if (!parseWholeNumber(text, lo, hi, number)) {
                    return "expected a whole number from " + std::to_string(lo) + " to " +
                           std::to_string(hi);
                }
                store(number);
                return {};
            }};
}

OptionRow printRow(const char* program, const char* name, const std::string& help,
                   std::function<std::string()> text) {
    // text() runs when the option is met, not when the row is built. The program pointer is kept
    // as it is, so its string must outlive the row.
    return {name, nullptr, help,
            [program, text](const char*) -> OptionError { printAndExit(program, text()); }};
}

OptionTable sceneOptionRows(SceneOptions& o) {
    const SceneOptions defaults;
    return {
        wholeNumberRow("--mode", "M",
                       "render mode {range} (default " + std::to_string(defaults.mode) + ")", 0,
                       MODE_COUNT - 1, [&o](long m) { o.mode = static_cast<int>(m); }),
        {"--zoom", "Z",
         "zoom as a 32-bit float above 0 (default " + formatFloat("%.1f", defaults.zoom) + ")",
         [&o](const char* text) -> OptionError {
             char* end = nullptr;
             const float z = std::strtof(text, &end);
             // 0 would draw the knot as a point and a negative zoom mirror it.
             if (!*text || *end != '\0' || !std::isfinite(z) || !(z > 0.0f))
                 return "expected a finite number above 0";
             o.zoom = z;
             return {};
         }},
        {"--zoom-keys", "STR",
         "keypad presses applied after --zoom: '+' x" + formatFloat("%g", ZOOM_IN_FACTOR) +
             ", '-' x" + formatFloat("%g", ZOOM_OUT_FACTOR),
         [&o](const char* text) -> OptionError {
             // An empty string passes and means no presses.
             const std::string keys = text;
             if (keys.find_first_not_of("+-") != std::string::npos)
                 return "expected a string of '+' and '-'";
             o.zoomKeys = keys;
             return {};
         }},
        {"--model", "FILE",
         "read this model file instead of the embedded knot (FILE '-':\n"
         "standard input), at most " +
             modelFileLimitText() + ";\n" + modelFormatsHelp(),
         [&o](const char* text) -> OptionError {
             // An empty model field stands for the embedded model, so an empty name would silently
             // draw that instead.
             if (!*text) return "empty file name";
             o.model = text;
             return {};
         }},
        {"--fit", nullptr,
         "centre the model on its bounding box's centre and scale it to the\n"
         "picture: at the starting zoom its bounding sphere fills " +
             std::to_string(FIT_PERCENT) +
             " % of\n"
             "the picture's shorter side, so it stays in view as it turns",
         [&o](const char*) -> OptionError {
             o.fit = true;
             return {};
         }},
        wholeNumberRow(
            "--threads", "N",
            "threads drawing each frame, {range} (default: the CPUs\nthis process may use, " +
                std::to_string(usableCpus()) +
                " here); 1 draws the frame whole on\none thread, the same image",
            1, MAX_FRAME_THREADS, [&o](long n) { o.threads = static_cast<int>(n); }),
        pictureSizeRow(o),
    };
}

// Splits at the first 'x': "640x480x2" leaves "480x2" for the height, which is refused, as is the
// empty width of "x480". Both sides go through locals, so a bad height does not leave a new width
// behind.
bool parsePictureSize(const char* text, int& width, int& height) {
    const std::string value = text;
    const size_t x = value.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos ||
        !parseWholeNumber(value.substr(0, x).c_str(), MIN_PICTURE_SIDE, MAX_PICTURE_SIDE, w) ||
        !parseWholeNumber(value.substr(x + 1).c_str(), MIN_PICTURE_SIDE, MAX_PICTURE_SIDE, h)) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

void sizePictureOrExit(const char* program, const SceneOptions& options) {
    if (!setPictureSize(options.width, options.height)) {
        fail(program, "no memory for a " + std::to_string(options.width) + "x" +
                          std::to_string(options.height) + " picture");
    }
    // Must follow setPictureSize, since the fit radius is taken from the picture's current size.
    // Without a fitted model it does nothing.
    fitModelToPicture();
}

void buildSceneOrExit(const char* program, const SceneOptions& options) {
    if (options.model.empty()) {
        if (!options.fit) {
            buildScene();
            return;
        }
        // A copy, because openModelBytes releases the vector it is given.
        std::vector<uint8_t> knot(EmbeddedModel3ds, EmbeddedModel3ds + EmbeddedModel3dsSize);
        const std::string why = openModelBytes("knot.3ds", knot, true);
        if (!why.empty()) fail(program, "the embedded model: " + why);
        return;
    }
    std::vector<uint8_t> bytes;
    const std::string unread = readModelFile(options.model, bytes);
    // readModelFile's message already begins with the name, while openModelBytes returns the bare
    // reason, so only the later failure gets the name put in front.
    if (!unread.empty()) fail(program, unread);
    const std::string name = options.model == STANDARD_INPUT ? "standard input" : options.model;
    const std::string why = openModelBytes(options.model, bytes, options.fit);
    if (!why.empty()) fail(program, name + ": " + why);
}

// The build fits the model to the picture's size at that moment; the last step sets the requested
// size and fits again from the vertices as read.
void startSceneOrExit(const char* program, const SceneOptions& options) {
    buildSceneOrExit(program, options);
    applyStartView(options);
    sizePictureOrExit(program, options);
}

void startDrawingThreads(const SceneOptions& options) {
    setFrameThreads(options.threads);
}

void applyStartView(const SceneOptions& options) {
    // The cast is unchecked and relies on the --mode row having limited the value to 0..MODE_COUNT
    // - 1.
    renderState.renderMode = static_cast<RenderMode>(options.mode);
    // Set before the presses, which work on the current zoom; the other way round this would
    // overwrite them.
    renderState.zoom = options.zoom;
    for (const char key : options.zoomKeys) {
        // Anything but '+' counts as a minus here; the --zoom-keys row has let only the two signs
        // through.
        applyKeyWithSeed(key == '+' ? AppKey::KeypadPlus : AppKey::KeypadMinus, 0);
    }
}
