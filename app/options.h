// Command-line options as one table, shared by the render tool and the native
// viewer. A row names an option, the placeholder of its value, its help text
// and how it takes the value; the same rows parse the command line and print
// --help, so a range in the help text is the range the parser checks.
//
// Both programs start their tables with sceneOptionRows: what the picture
// starts from and how it is drawn (--mode, --zoom, --zoom-keys, --model,
// --fit, --threads, --size), each stored in a field of SceneOptions. A row added there is
// parsed and listed by both programs at once; each then acts on its field
// where it starts rendering.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/state.h"

// Why a value was refused; empty when it was taken.
using OptionError = std::string;

struct OptionRow {
    const char* name;   // "--mode"
    const char* value;  // "M", the value's placeholder; nullptr for an option without one
    std::string help;   // "\n" starts a further line, indented under the first
    // Parses and stores the value (nullptr for an option without one). Rows
    // like --help act here and end the process.
    std::function<OptionError(const char* value)> take;
};

using OptionTable = std::vector<OptionRow>;

// Every failure of a command line is one line on standard error:
// "PROGRAM: OPTION: WHAT (see --help)", exit code 2.
[[noreturn]] void usageError(const char* program, const std::string& option,
                             const std::string& what);
// "PROGRAM: MESSAGE", exit code 1: a fault of a file or an output, not of the options.
[[noreturn]] void fail(const char* program, const std::string& message);
// The system's words for an error number (errno), or the fallback where the
// failing call set none (0): what follows "FILE: " in a fault's line.
std::string systemReason(int error, const char* fallback = "write failed");
// Writes the text to standard output and exits 0; a failed write (a full disk,
// a closed pipe) says why on standard error and exits 1.
[[noreturn]] void printAndExit(const char* program, const std::string& text);
// "PROGRAM: standard output: REASON", exit 1, when anything written to
// standard output so far failed (after flushing it).
void exitIfStandardOutputFailed(const char* program);

// A word of the command line that is not an option (it does not start with
// '-', or it is "-" alone), for a program that takes one, like the viewer's
// model file. A program without one refuses such words.
struct PositionalArgument {
    const char* value;  // "FILE": the word's placeholder, named when the word is empty
    std::function<OptionError(const char* word)> take;
};

// Takes argv[1..] in order by the table's rows and, where given, the
// positional argument.
void parseCommandLine(const char* program, const OptionTable& table, int argc, char** argv,
                      const PositionalArgument* positional = nullptr);
// The rows as --help lists them, one option a line, help texts in one column.
std::string formatOptionHelp(const OptionTable& table);

// "lo..hi" put in place of "{range}": help texts name the range a row checks.
std::string withRange(const std::string& help, long lo, long hi);
// Whole-string decimal integer in lo..hi.
bool parseWholeNumber(const char* text, long lo, long hi, long& out);
// A row whose value is a whole number in lo..hi; its help may say "{range}".
OptionRow wholeNumberRow(const char* name, const char* value, const std::string& help, long lo,
                         long hi, std::function<void(long)> store);
// A row without a value that prints what text() returns and exits 0 (see
// printAndExit; the program's name heads a failure).
OptionRow printRow(const char* program, const char* name, const std::string& help,
                   std::function<std::string()> text);

// What the picture starts from, in both programs.
struct SceneOptions {
    int mode = 0;
    float zoom = INITIAL_ZOOM;
    std::string zoomKeys;  // keypad presses after the zoom: '+' and '-'
    std::string model;     // a model file, "-" for standard input; empty: the embedded model
    bool fit = false;      // centred and scaled to the picture
    int threads = 0;       // threads drawing each frame; 0: usableCpus()
    int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;  // the picture, in pixels
};

// --mode, --zoom, --zoom-keys, --model, --fit, --threads and --size.
OptionTable sceneOptionRows(SceneOptions& options);
// "WxH", each side a whole number in MIN_PICTURE_SIDE..MAX_PICTURE_SIDE.
bool parsePictureSize(const char* text, int& width, int& height);

// The start-up builds with the embedded model or the --model file (see
// app/model_file.h), fitted with --fit. A file that cannot be read or fails
// its reader's check ends the process with "PROGRAM: FILE: WHAT" (a 3DS
// file's with " at offset N"; or the system's reason), exit code 1.
void buildSceneOrExit(const char* program, const SceneOptions& options);
// The starting mode and zoom: the zoom, then the keypad presses through the
// programs' own key routine.
void applyStartView(const SceneOptions& options);
// Sizes the picture for --size; memory refused ends the process with
// "PROGRAM: no memory for a WxH picture", exit code 1.
void sizePictureOrExit(const char* program, const SceneOptions& options);
// The three in that order, for a shell with nothing to do between them.
void startSceneOrExit(const char* program, const SceneOptions& options);
// Starts the threads that draw each frame, once; when the system refuses
// them, one line on standard error says so and frames stay on one thread.
void startDrawingThreads(const SceneOptions& options);
