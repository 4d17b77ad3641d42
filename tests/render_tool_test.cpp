// The headless render tool as a user meets it: options, errors, outputs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/shell.h"
#include "frame/cpus.h"
#include "frame/frame.h"
#include "frame/modes.h"
#include "model/model.h"
#include "state/state.h"
#include "tests/support/bunny.h"
#include "tools/common/fnv1a.h"
#include "tools/render/depth_picture.h"
#include "tools/render/sheet.h"

namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderTool : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/spinlab-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs the tool with arguments (quoted by the caller where needed). The
    // environment variable SPINLAB_RENDER_TOOL_UNDER_TEST puts another build
    // of the tool under these tests (the web lane: node and spinlab-render.js).
    ToolRun run(const std::string& args) { return shell(toolCommand() + " " + args); }
    static std::string toolCommand() {
        const char* other = std::getenv("SPINLAB_RENDER_TOOL_UNDER_TEST");
        return other && *other ? other : SPINLAB_RENDER_TOOL;
    }
    // What the tool calls itself in its messages: its file's name, without
    // the ".js" of the node build (the last word of the command).
    static std::string toolName() {
        std::string name = toolCommand();
        name = name.substr(name.find_last_of(" /") + 1);
        return name.ends_with(".js") ? name.substr(0, name.size() - 3) : name;
    }
    // "NAME: ", how each of the tool's messages starts.
    static std::string prefix() { return toolName() + ": "; }
    // Any shell command, its output to files in the test directory.
    ToolRun shell(const std::string& cmd) {
        const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
        const int status = std::system((cmd + " >" + out + " 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    // What --help says of this build (the cross builds have no libpng).
    bool toolWritesPng() {
        return run("--help").out.find("PNG output is in this build.\n") != std::string::npos;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }
    // The tool with more redirections after the captured ones: "<FILE" feeds
    // standard input, ">FILE" takes standard output instead of the capture.
    // An environment, "NAME=VALUE", goes before the command.
    ToolRun runRedirected(const std::string& args, const std::string& redirections,
                          const std::string& environment = "") {
        const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
        const int status = std::system((environment + " " + toolCommand() + " " + args + " >" +
                                        out + " " + redirections + " 2>" + err)
                                           .c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    // "1 GiB (1073741824 bytes)", as --help gives the model file limit.
    std::string modelFileLimitText() {
        const std::string help = run("--help").out;
        const size_t row = help.find("\n  --model "), most = help.find("at most ", row);
        const size_t end = help.find(" bytes)", most);
        if (row == std::string::npos || most == std::string::npos || end == std::string::npos)
            return "(no model file limit in --help)";
        return help.substr(most + 8, end + 7 - most - 8);
    }
    // The largest model file the tool under test reads, as its --help says
    // it: "at most 1 GiB (1073741824 bytes)" (the node tool's is smaller).
    size_t modelFileLimit() {
        if (modelFileLimit_ == 0) {
            const std::string help = run("--help").out;
            const size_t row = help.find("\n  --model ");
            const size_t bytes = help.find(" bytes)", row);
            const size_t open = help.rfind('(', bytes);
            if (row != std::string::npos && bytes != std::string::npos && open > row)
                modelFileLimit_ = std::stoull(help.substr(open + 1, bytes - open - 1));
        }
        return modelFileLimit_;
    }
    // A case's text with {dir} for the scratch folder, {ENOENT}, {ENOSPC},
    // {ENOTDIR} for the system's words for those errors, {MAX_MODEL_BYTES}
    // for the tool's largest model file, {MAX_MODEL_BYTES+1} for one byte
    // more and {MODEL_LIMIT} for the limit as --help gives it.
    std::string fill(std::string text) {
        const std::pair<std::string, std::string> fields[] = {
            {"{dir}", dir_},
            {"{ENOENT}", std::strerror(ENOENT)},
            {"{ENOSPC}", std::strerror(ENOSPC)},
            {"{ENOTDIR}", std::strerror(ENOTDIR)},
            {"{MAX_MODEL_BYTES}", std::to_string(modelFileLimit())},
            {"{MAX_MODEL_BYTES+1}", std::to_string(modelFileLimit() + 1)},
            {"{MODEL_LIMIT}", modelFileLimitText()}};
        for (const auto& [field, value] : fields) {
            for (size_t at; (at = text.find(field)) != std::string::npos;)
                text.replace(at, field.size(), value);
        }
        return text;
    }
    void writeFixture(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Files a writer left behind in the scratch folder: its temporary names
    // hold ".tmp-".
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        }
        return found;
    }

    // A command line the tool must refuse or fail on, whole message given.
    struct FailingCase {
        const char* args;          // {dir} and the error fields as in fill()
        const char* redirections;  // as in runRedirected, "" for none
        int exitCode;
        const char* err;        // all of standard error
        const char* unwritten;  // a file in {dir} the run must not leave behind, or ""
        bool needsPng;          // the message differs in a build without PNG output
        // "NAME=VALUE" for the run, e.g. the writers' fault after N bytes, or ""
        const char* environment = "";
        // a file in {dir} made before the run that it must leave as it was, or ""
        const char* kept = "";
    };
    void expectFailure(const FailingCase& c, bool toolWritesPng) {
        if (c.needsPng && !toolWritesPng) return;
        const std::string args = fill(c.args);
        const std::string good = "the good file that was here before";
        if (*c.kept) writeFixture(c.kept, good);
        const ToolRun r = runRedirected(args, fill(c.redirections), c.environment);
        EXPECT_EQ(r.exitCode, c.exitCode) << args;
        EXPECT_EQ(r.err, prefix() + fill(c.err) + "\n") << args;
        if (!std::string(c.redirections).starts_with(">")) {
            EXPECT_TRUE(r.out.empty()) << args;
        }
        if (*c.unwritten) {
            EXPECT_FALSE(exists(c.unwritten)) << args << ": " << c.unwritten << " was written";
        }
        if (*c.kept) {
            EXPECT_EQ(slurp(path(c.kept)), good) << args << ": " << c.kept << " was not kept";
            std::remove(path(c.kept).c_str());
        }
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << args;
    }

    std::string dir_;
    size_t modelFileLimit_ = 0;
};

TEST_F(RenderTool, BadOptionsGiveOneLineNamingTheOptionAndExitCode2) {
    const std::string zoom = "expected a finite number above 0";
    const std::string threads =
        "expected a whole number from 1 to " + std::to_string(MAX_FRAME_THREADS);
    const std::string bandRows =
        "expected a whole number from 1 to " + std::to_string(MAX_PICTURE_SIDE);
    const std::string size = "expected WxH, W and H each a whole number from " +
                             std::to_string(MIN_PICTURE_SIDE) + " to " +
                             std::to_string(MAX_PICTURE_SIDE);
    // The viewer takes a model file as a bare word; the tool takes none, so
    // that a file name without its option is never passed over.
    const std::string stray = "not an option (files are given with the options that take them)";
    const struct {
        std::string args;
        const char* option;
        std::string what = "";  // what the line says after the option, where pinned
    } cases[] = {
        {"--bogus", "--bogus", "unknown option"},
        {"-x", "-x", "unknown option"},
        {"knot.3ds", "knot.3ds", stray},
        {"--mode 3 4", "4", stray},
        {"--hash out.png", "out.png", stray},
        {"''", "\"\"", stray},
        {"--mode", "--mode"},
        {"--mode 9", "--mode"},
        {"--mode -1", "--mode"},
        {"--mode 1x", "--mode"},
        {"--frame 256", "--frame"},
        {"--frames 5..4", "--frames"},
        {"--frames 0..256", "--frames"},
        {"--frames 7", "--frames"},
        {"--zoom abc", "--zoom", zoom},
        {"--zoom ''", "--zoom", zoom},
        {"--zoom inf", "--zoom", zoom},
        // a zoom of 0 collapses the knot to a point, a negative one mirrors it
        {"--zoom 0", "--zoom", zoom},
        {"--zoom -0", "--zoom", zoom},
        {"--zoom -2.5", "--zoom", zoom},
        {"--zoom -inf", "--zoom", zoom},
        {"--zoom nan", "--zoom", zoom},
        {"--zoom 1e999", "--zoom", zoom},
        {"--zoom 1e-60", "--zoom", zoom},  // rounds to 0 as a float
        {"--threads 0", "--threads", threads},
        {"--threads -4", "--threads", threads},
        {"--threads " + std::to_string(MAX_FRAME_THREADS + 1), "--threads", threads},
        {"--threads 99999999999999999999", "--threads", threads},
        {"--threads many", "--threads", threads},
        {"--threads 2x", "--threads", threads},
        {"--threads ''", "--threads", threads},
        {"--threads", "--threads"},
        {"--band-rows 0", "--band-rows", bandRows},
        {"--band-rows -1", "--band-rows", bandRows},
        {"--band-rows " + std::to_string(MAX_PICTURE_SIDE + 1), "--band-rows", bandRows},
        {"--band-rows eight", "--band-rows", bandRows},
        {"--band-rows 8.5", "--band-rows", bandRows},
        {"--band-rows ''", "--band-rows", bandRows},
        {"--size 0x450", "--size", size},
        {"--size 800", "--size", size},
        {"--size 800x", "--size", size},
        {"--size x450", "--size", size},
        {"--size abcxdef", "--size", size},
        {"--size 8193x10", "--size", size},
        {"--size 800x8193", "--size", size},
        {"--size 15x16", "--size", size},
        {"--size 800x450x2", "--size", size},
        {"--size 800X450", "--size", size},
        {"--size -800x450", "--size", size},
        {"--size ' 800x450'", "--size", size},
        {"--size ''", "--size", size},
        {"--size", "--size"},
        {"--zoom-keys '+*'", "--zoom-keys"},
        {"--tab 65536", "--tab"},
        {"--tab", "--tab"},
        {"--png 'f%s.png'", "--png"},
        {"--color 'f%d%d.raw'", "--color"},
        {"--frame 3 --frames 1..2", "--frames"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_EQ(r.err.find(c.option), r.err.find(prefix()) + prefix().size())
            << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        if (!c.what.empty()) {
            EXPECT_EQ(r.err, prefix() + c.option + ": " + c.what + " (see --help)\n") << c.args;
        }
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

TEST_F(RenderTool, HashLinesHaveTheFixedFormatOnePerFrame) {
    const ToolRun r = run("--mode 8 --frames 3..5 --hash");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    size_t start = 0, nl;
    while ((nl = r.out.find('\n', start)) != std::string::npos) {
        lines.push_back(r.out.substr(start, nl - start));
        start = nl + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << r.out;
    auto isHex16 = [](const std::string& s) {
        return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    for (int i = 0; i < 3; ++i) {
        // "mode 8 frame F color H depth H", lower-case hex of 16 digits
        const std::string prefix = "mode 8 frame " + std::to_string(3 + i) + " color ";
        ASSERT_EQ(lines[i].size(), prefix.size() + 16 + 7 + 16) << lines[i];
        EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix);
        EXPECT_TRUE(isHex16(lines[i].substr(prefix.size(), 16))) << lines[i];
        EXPECT_EQ(lines[i].substr(prefix.size() + 16, 7), " depth ");
        EXPECT_TRUE(isHex16(lines[i].substr(prefix.size() + 23))) << lines[i];
    }
}

// FNV-1a 64 over the raw files must equal the printed hashes.
TEST_F(RenderTool, RawBuffersMatchTheirHashesAndFramePatternsExpand) {
    const ToolRun r = run("--mode 1 --frames 9..10 --hash --color " + path("c%03d.raw") +
                          " --depth " + path("d%d.raw"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto fnv = [](const std::string& bytes) { return fnv1a64(bytes.data(), bytes.size()); };
    for (int frame : {9, 10}) {
        const std::string color = slurp(path(frame == 9 ? "c009.raw" : "c010.raw"));
        const std::string depth = slurp(path("d" + std::to_string(frame) + ".raw"));
        ASSERT_EQ(color.size(), 800u * 450u * 4u);
        ASSERT_EQ(depth.size(), 800u * 450u * 4u);
        char want[96];
        std::snprintf(want, sizeof want, "mode 1 frame %d color %016llx depth %016llx\n", frame,
                      static_cast<unsigned long long>(fnv(color)),
                      static_cast<unsigned long long>(fnv(depth)));
        EXPECT_NE(r.out.find(want), std::string::npos) << want << " in " << r.out;
    }
}

TEST_F(RenderTool, StreamedFramesAreByteIdenticalToFrameFiles) {
    for (const char* stream : {"--color", "--depth"}) {
        const std::string s(stream);
        const ToolRun streamed = run("--mode 2 --tab 99 --frames 5..7 " + s + " -");
        ASSERT_EQ(streamed.exitCode, 0) << s << ": " << streamed.err;
        ASSERT_EQ(run("--mode 2 --tab 99 --frames 5..7 " + s + " " + path("f%d.raw")).exitCode, 0);
        const std::string files =
            slurp(path("f5.raw")) + slurp(path("f6.raw")) + slurp(path("f7.raw"));
        ASSERT_EQ(files.size(), 3u * 800u * 450u * 4u) << s;
        EXPECT_TRUE(streamed.out == files) << s << ": the stream differs from the files";
        EXPECT_TRUE(streamed.err.empty()) << streamed.err;
    }
}

// Node makes its standard output non-blocking, and a full pipe then
// refuses a write until the reader drains it; a native tool meets the same
// through a pipe its parent made non-blocking.
TEST_F(RenderTool, StreamedFramesReachASlowReaderThroughANonBlockingPipe) {
    const std::string args = "--mode 1 --frames 0..3 --color -";
    const ToolRun whole = run(args);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    const std::string command = toolCommand() + " " + args + " 2>" + path("stderr");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    usleep(300 * 1000);  // the pipe fills long before the first read
    std::string got;
    char chunk[65536];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        got.append(chunk, static_cast<size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(path("stderr"));
    EXPECT_EQ(got.size(), whole.out.size());
    EXPECT_TRUE(got == whole.out) << "the slow reader's frames differ";
}

// The golden table's whole-turn rows come from this line.
TEST_F(RenderTool, DigestIsTheHashOfTheStreamedFramesOneAfterAnother) {
    const std::string frames = "--mode 5 --zoom-keys + --frames 30..33";
    const ToolRun digest = run(frames + " --digest");
    ASSERT_EQ(digest.exitCode, 0) << digest.err;
    const ToolRun color = run(frames + " --color -");
    const ToolRun depth = run(frames + " --depth -");
    ASSERT_EQ(color.out.size(), 4u * 800u * 450u * 4u);
    ASSERT_EQ(depth.out.size(), 4u * 800u * 450u * 4u);
    EXPECT_EQ(digest.out, "mode 5 frames 30..33 color " +
                              hex64(fnv1a64(color.out.data(), color.out.size())) + " depth " +
                              hex64(fnv1a64(depth.out.data(), depth.out.size())) + "\n");
}

// '-' is standard output for every option that writes a file, and it gets
// the very bytes of the files: several PNG frames one after another, as a
// stream of PNG files that ffmpeg's image2pipe reads.
TEST_F(RenderTool, EveryOutputStreamsToStandardOutputTheBytesOfItsFiles) {
    const std::string frames = "--mode 6 --size 160x90 --frames 10..13 ";
    struct Case {
        const char* option;
        const char* files;  // the same output into files, with %d
        std::vector<int> numbers;
        bool needsPng;
    };
    const Case cases[] = {
        {"--color", "c%d.raw", {10, 11, 12, 13}, false},
        {"--png", "p%d.png", {10, 11, 12, 13}, true},
        {"--depth-png", "d%d.png", {10, 11, 12, 13}, true},
        {"--sheet", "sheet.png", {}, true},
        {"--dump-model", "knot.3ds", {}, false},
    };
    const bool png = toolWritesPng();
    for (const Case& c : cases) {
        if (c.needsPng && !png) continue;
        const std::string option(c.option);
        // The sheet shows one frame, the model dump none.
        const std::string run1 = option == "--sheet"        ? "--size 160x90 --frame 10 "
                                 : option == "--dump-model" ? ""
                                                            : frames;
        const ToolRun streamed = run(run1 + option + " -");
        ASSERT_EQ(streamed.exitCode, 0) << option << ": " << streamed.err;
        EXPECT_TRUE(streamed.err.empty()) << option << ": " << streamed.err;
        ASSERT_EQ(run(run1 + option + " " + path(c.files)).exitCode, 0) << option;
        std::string files;
        if (c.numbers.empty()) files = slurp(path(c.files));
        for (const int n : c.numbers) {
            char name[32];
            std::snprintf(name, sizeof name, c.files, n);
            files += slurp(path(name));
        }
        ASSERT_FALSE(files.empty()) << option;
        EXPECT_TRUE(streamed.out == files) << option << ": the stream differs from the files";
    }
    if (!png) return;
    // ffmpeg reads the stream as four pictures, each the raw frame's colours.
    const ToolRun decoded = shell(toolCommand() + " " + frames +
                                  "--png - | ffmpeg -v error -f image2pipe -c:v png -i - "
                                  "-f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err << " (is ffmpeg installed?)";
    const std::string raw = run(frames + "--color -").out;
    ASSERT_EQ(raw.size(), 4u * 160u * 90u * 4u);
    std::string rgb;
    for (size_t i = 0; i < raw.size(); i += 4) rgb += {raw[i + 2], raw[i + 1], raw[i]};
    EXPECT_TRUE(decoded.out == rgb) << "the PNG stream decodes to other pictures";
}

// Standard output carries one stream, and never bytes to a terminal.
TEST_F(RenderTool, BadStreamToStandardOutputGivesOneLineAndExitCode2) {
    const struct {
        const char* args;
        const char* err;
    } cases[] = {
        {"--color - --depth -", "--depth: --color already streams to standard output"},
        {"--color - --hash", "--hash: standard output already carries the raw frames"},
        {"--hash --depth -", "--hash: standard output already carries the raw frames"},
        {"--color - --digest", "--digest: standard output already carries the raw frames"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(std::string(c.args) + " --frames 0..3");
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_EQ(r.err, prefix() + c.err + " (see --help)\n") << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    // Every output option's '-' is standard output, so one of them at most.
    const bool png = toolWritesPng();
    const struct {
        const char* args;
        const char* err;
        bool needsPng;
    } everyOutput[] = {
        {"--frame 0 --color - --dump-model -",
         "--dump-model: writes the model and nothing else; leave out --color", false},
        {"--frame 0 --maps -", "--maps: the maps are several files, not one stream; name a folder",
         false},
        {"--frames 0..3 --depth - --png -", "--png: --depth already streams to standard output",
         true},
        {"--frames 0..3 --png - --depth-png -",
         "--depth-png: --png already streams to standard output", true},
        {"--frame 2 --color - --sheet -", "--sheet: --color already streams to standard output",
         true},
        {"--frames 0..3 --hash --png -", "--hash: standard output already carries the PNG frames",
         true},
        {"--frames 0..3 --depth-png - --digest",
         "--digest: standard output already carries the depth PNG frames", true},
        {"--frame 2 --sheet - --hash", "--hash: standard output already carries the sheet", true},
    };
    for (const auto& c : everyOutput) {
        if (c.needsPng && !png) continue;
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_EQ(r.err, prefix() + c.err + " (see --help)\n") << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }

    // A pseudo-terminal stands in for a user's terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    std::vector<std::string> binary = {"--color", "--depth", "--dump-model"};
    if (png) binary.insert(binary.end(), {"--png", "--depth-png", "--sheet"});
    for (const std::string& stream : binary) {
        const std::string cmd =
            toolCommand() + " " + stream + " - 2>" + path("err") + " >" + terminal;
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << stream;
        EXPECT_EQ(slurp(path("err")),
                  prefix() + std::string(stream) +
                      ": standard output is a terminal; redirect it to a file or "
                      "pipe (see --help)\n");
    }
    close(master);
}

// Each of these would lose output or write something else than asked: the
// last of several frames in one file, a sheet of which frame, a model dump
// beside pictures. Nothing is written.
TEST_F(RenderTool, OptionsThatCannotGoTogetherFailInOneLineAndWriteNothing) {
    const FailingCase cases[] = {
        {"--frames 0..3 --color {dir}/one.raw", "", 2,
         "--color: 4 frames into one file; put %d or %03d in its name for the frame (see --help)",
         "one.raw", false},
        {"--depth {dir}/one.raw --frames 7..8", "", 2,
         "--depth: 2 frames into one file; put %d or %03d in its name for the frame (see --help)",
         "one.raw", false},
        // %% is a percent sign, not the frame
        {"--frames 0..1 --color '{dir}/100%%.raw'", "", 2,
         "--color: 2 frames into one file; put %d or %03d in its name for the frame (see --help)",
         "100%.raw", false},
        {"--png {dir}/one.png --frames 0..1", "", 2,
         "--png: 2 frames into one file; put %d or %03d in its name for the frame (see --help)",
         "one.png", true},
        {"--frames 5..7 --depth-png {dir}/one.png", "", 2,
         "--depth-png: 3 frames into one file; put %d or %03d in its name for the frame (see "
         "--help)",
         "one.png", true},
        {"--sheet {dir}/s.png --frames 0..0", "", 2,
         "--sheet: the sheet shows one frame; give --frame F instead of --frames (see --help)",
         "s.png", true},
        {"--dump-model {dir}/m.3ds --hash", "", 2,
         "--dump-model: writes the model and nothing else; leave out --hash (see --help)", "m.3ds",
         false},
        {"--digest --dump-model {dir}/m.3ds", "", 2,
         "--dump-model: writes the model and nothing else; leave out --digest (see --help)",
         "m.3ds", false},
        {"--dump-model {dir}/m.3ds --color {dir}/c.raw", "", 2,
         "--dump-model: writes the model and nothing else; leave out --color (see --help)", "c.raw",
         false},
        {"--dump-model {dir}/m.3ds --depth -", "", 2,
         "--dump-model: writes the model and nothing else; leave out --depth (see --help)", "m.3ds",
         false},
        {"--dump-model {dir}/m.3ds --maps {dir}/maps", "", 2,
         "--dump-model: writes the model and nothing else; leave out --maps (see --help)", "maps",
         false},
        {"--dump-model {dir}/m.3ds --png {dir}/p.png", "", 2,
         "--dump-model: writes the model and nothing else; leave out --png (see --help)", "p.png",
         true},
        {"--dump-model {dir}/m.3ds --sheet {dir}/s.png", "", 2,
         "--dump-model: writes the model and nothing else; leave out --sheet (see --help)", "s.png",
         true},
        {"--depth-png {dir}/d.png --dump-model {dir}/m.3ds", "", 2,
         "--dump-model: writes the model and nothing else; leave out --depth-png (see --help)",
         "d.png", true},
    };
    const bool png = toolWritesPng();
    for (const FailingCase& c : cases) expectFailure(c, png);
}

// A fault of a file or of standard output ends the run with exit code 1 and
// the system's own reason, whatever the output. A file that was there
// before survives a failed write whole (the writers' fault after N bytes
// stands in for a full disk); none of them leaves a temporary file.
TEST_F(RenderTool, FileAndStreamFaultsNameTheSystemsReason) {
    writeFixture("bad.3ds", "MMnot a model at all");
    writeFixture("plain.txt", "a file, not a folder");
    const char* const full = "SPINLAB_TEST_FAIL_WRITES_AFTER=1000";
    // The maps' raw files: three colour maps, then the bump map.
    const std::string mapsThenBump = "SPINLAB_TEST_FAIL_WRITES_AFTER=" +
                                     std::to_string(3 * sizeof LightSphereMap + 100),
                      mapsThenPicture =
                          "SPINLAB_TEST_FAIL_WRITES_AFTER=" +
                          std::to_string(3 * sizeof LightSphereMap + sizeof BumpMap + 100),
                      secondFrame = "SPINLAB_TEST_FAIL_WRITES_AFTER=" +
                                    std::to_string(pictureBytes() + pictureBytes() / 2);
    const FailingCase cases[] = {
        {"--color {dir}/missing/f.raw", "", 1, "{dir}/missing/f.raw: {ENOENT}", "", false},
        {"--png {dir}/missing/f.png", "", 1, "{dir}/missing/f.png: {ENOENT}", "", true},
        {"--sheet {dir}/missing/s.png", "", 1, "{dir}/missing/s.png: {ENOENT}", "", true},
        {"--color /dev/full", "", 1, "/dev/full: {ENOSPC}", "", false},
        {"--png /dev/full", "", 1, "/dev/full: {ENOSPC}", "", true},
        {"--depth-png {dir}/missing/d.png", "", 1, "{dir}/missing/d.png: {ENOENT}", "", true},
        {"--png - --depth-png /dev/full", ">/dev/null", 1, "/dev/full: {ENOSPC}", "", true},
        {"--png - --frames 0..3", ">/dev/full", 1, "standard output: {ENOSPC}", "", true},
        {"--dump-model -", ">/dev/full", 1, "standard output: {ENOSPC}", "", false},
        {"--dump-model /dev/full", "", 1, "/dev/full: {ENOSPC}", "", false},
        {"--maps {dir}/plain.txt", "", 1, "{dir}/plain.txt: is a file, not a folder", "", false},
        {"--maps {dir}/plain.txt/maps", "", 1, "{dir}/plain.txt/maps: {ENOTDIR}", "", false},
        {"--hash --frames 0..2", ">/dev/full", 1, "standard output: {ENOSPC}", "", false},
        {"--color - --frames 0..1", ">/dev/full", 1, "standard output: {ENOSPC}", "", false},
        {"--help", ">/dev/full", 1, "standard output: {ENOSPC}", "", false},
        {"--version", ">/dev/full", 1, "standard output: {ENOSPC}", "", false},
        {"--list-modes", ">/dev/full", 1, "standard output: {ENOSPC}", "", false},
        {"--model {dir} --hash", "", 1, "{dir}: is a directory", "", false},
        {"--model {dir}/none.3ds --hash", "", 1, "{dir}/none.3ds: {ENOENT}", "", false},
        {"--model - --hash", "<{dir}/bad.3ds", 1,
         "standard input: chunk overruns the data at offset 0", "", false},
        // a full disk in the middle of a file
        {"--png {dir}/old.png", "", 1, "{dir}/old.png: {ENOSPC}", "", true, full, "old.png"},
        {"--color {dir}/old.raw", "", 1, "{dir}/old.raw: {ENOSPC}", "", false, full, "old.raw"},
        {"--depth {dir}/old.raw", "", 1, "{dir}/old.raw: {ENOSPC}", "", false,
         "SPINLAB_TEST_FAIL_WRITES_AFTER=0", "old.raw"},
        {"--frames 0..1 --color {dir}/f%d.raw", "", 1, "{dir}/f1.raw: {ENOSPC}", "", false,
         secondFrame.c_str(), "f1.raw"},
        {"--sheet {dir}/old.png", "", 1, "{dir}/old.png: {ENOSPC}", "", true, full, "old.png"},
        {"--depth-png {dir}/old.png --frame 4", "", 1, "{dir}/old.png: {ENOSPC}", "", true, full,
         "old.png"},
        {"--maps {dir}", "", 1, "{dir}/bump.u8: {ENOSPC}", "", false, mapsThenBump.c_str(),
         "bump.u8"},
        {"--maps {dir} --maps-png", "", 1, "{dir}/light_sphere.png: {ENOSPC}", "", true,
         mapsThenPicture.c_str(), "light_sphere.png"},
        {"--dump-model {dir}/old.3ds", "", 1, "{dir}/old.3ds: {ENOSPC}", "", false, full,
         "old.3ds"},
    };
    const bool png = toolWritesPng();
    for (const FailingCase& c : cases) expectFailure(c, png);
}

// The largest model file is read whole (a gigabyte natively, seconds to
// read: these are two tests so that CTest spreads them); one byte more is
// refused before anything is drawn, from a file and from standard input.
TEST_F(RenderTool, AModelFileOfTheLimitIsReadWhole) {
    ASSERT_GT(modelFileLimit(), 0u) << "--help names no model file limit";
    writeFixture("max.3ds", "");  // sparse
    std::filesystem::resize_file(path("max.3ds"), modelFileLimit());
    expectFailure({"--model {dir}/max.3ds --hash", "", 1,
                   "{dir}/max.3ds: not a 3DS file at offset 0", "", false},
                  false);
}

TEST_F(RenderTool, AModelFileOneByteOverTheLimitIsRefused) {
    ASSERT_GT(modelFileLimit(), 0u) << "--help names no model file limit";
    writeFixture("big.3ds", "");  // sparse
    std::filesystem::resize_file(path("big.3ds"), modelFileLimit() + 1);
    const FailingCase cases[] = {
        {"--model {dir}/big.3ds --hash --color {dir}/c.raw", "", 1,
         "{dir}/big.3ds: file too large: {MAX_MODEL_BYTES+1} bytes, the limit is {MODEL_LIMIT}",
         "c.raw", false},
        {"--model - --hash", "<{dir}/big.3ds", 1,
         "standard input: file too large: more than the limit of {MODEL_LIMIT}", "", false},
    };
    for (const FailingCase& c : cases) expectFailure(c, false);
}

// A good run puts the whole new file in the old one's place: its permissions
// and a symbolic link to it stay; a FIFO is written as the stream it is.
TEST_F(RenderTool, OutputsReplaceOldFilesWholeAndWriteFifosDirectly) {
    const std::string frame = run("--mode 2 --frame 3 --color -").out;
    ASSERT_EQ(frame.size(), pictureBytes());

    writeFixture("old.raw", "old");
    ASSERT_EQ(chmod(path("old.raw").c_str(), 0640), 0);
    ASSERT_EQ(run("--mode 2 --frame 3 --color " + path("old.raw")).exitCode, 0);
    EXPECT_TRUE(slurp(path("old.raw")) == frame);
    struct stat info;
    ASSERT_EQ(stat(path("old.raw").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    writeFixture("target.raw", "old");
    ASSERT_EQ(symlink("target.raw", path("link.raw").c_str()), 0);
    ASSERT_EQ(run("--mode 2 --frame 3 --color " + path("link.raw")).exitCode, 0);
    ASSERT_EQ(lstat(path("link.raw").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    EXPECT_TRUE(slurp(path("target.raw")) == frame);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});

    // Emscripten's files in node are written at positions, which a FIFO
    // refuses ("Invalid seek"): the node tool streams to standard output.
    if (toolCommand().ends_with(".js")) return;
    ASSERT_EQ(mkfifo(path("pipe.raw").c_str(), 0600), 0);
    const ToolRun piped = shell("cat " + path("pipe.raw") + " >" + path("read.raw") + " & " +
                                toolCommand() + " --mode 2 --frame 3 --color " + path("pipe.raw") +
                                "; status=$?; wait; exit $status");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(slurp(path("read.raw")) == frame);
    ASSERT_EQ(lstat(path("pipe.raw").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced by a file";
}

// Whether the process has a file below the folder open: an output being
// written (an unnamed one shows as "FOLDER/#INODE (deleted)").
bool writesBelow(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        char target[PATH_MAX];
        const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, size_t(n)).starts_with(folder + "/")) found = true;
    }
    closedir(dir);
    return found;
}

// Ctrl+C (SIGINT), SIGTERM or SIGHUP in the middle of a write: the run ends
// by that signal, and the folder holds what it held before (or a file the
// run had finished): no temporary file, no part of a new one. Both kinds of
// temporary file: unnamed (Linux's O_TMPFILE, the default here) and named,
// which the signal's handler removes.
TEST_F(RenderTool, ASignalInTheMiddleOfAWriteLeavesNoTemporaryFileAndTheOldFile) {
    if (toolCommand().ends_with(".js")) {
        GTEST_SKIP() << "node ends the process at once on these signals, before any handler";
    }
    const char* const named = "SPINLAB_TEST_NAMED_TEMPORARIES=1";
    const struct {
        const char* output;  // a file name in the output folder, with %d for several frames
        const char* frames;
        int signal;
        const char* environment;
        bool needsPng;
    } cases[] = {
        {"--color f%d.raw", "0..3", SIGINT, "", false},
        {"--color f%d.raw", "0..3", SIGTERM, named, false},
        {"--depth f%d.raw", "0..3", SIGHUP, named, false},
        {"--color f%d.raw", "0..3", SIGINT, named, false},
        {"--png f%d.png", "0..0", SIGINT, named, true},
        {"--png f%d.png", "0..0", SIGTERM, "", true},
    };
    const bool png = toolWritesPng();
    const std::string folder = path("out");
    const std::string old = "the file that was here before";
    for (const auto& c : cases) {
        if (c.needsPng && !png) continue;
        const std::string what =
            std::string(c.output) + " " + c.environment + " signal " + std::to_string(c.signal);
        const std::string option(c.output, std::strchr(c.output, ' '));
        const std::string pattern = folder + "/" + (std::strchr(c.output, ' ') + 1);
        const bool many = std::string(c.frames) != "0..0";
        std::vector<std::string> names;
        for (int frame = 0; frame < (many ? 4 : 1); ++frame) {
            char name[PATH_MAX];
            std::snprintf(name, sizeof name, pattern.c_str(), frame);
            names.push_back(name);
        }
        bool interrupted = false;
        // A run may finish before the poll sees its write: it is run again.
        for (int attempt = 0; attempt < 3 && !interrupted; ++attempt) {
            std::filesystem::remove_all(folder);
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            for (const std::string& name : names) std::ofstream(name) << old;
            const std::string command = std::string(*c.environment ? "export " : "") +
                                        c.environment + (*c.environment ? "; " : "") + "exec " +
                                        toolCommand() + " --size 8192x8192 --mode 1 --frames " +
                                        c.frames + " " + option + " " + pattern + " >/dev/null 2>" +
                                        path("stderr");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The signal as a user's terminal would send it, whatever
                // this test's own parent ignores.
                for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
                sigset_t none;
                sigemptyset(&none);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            bool reaped = false;
            for (;;) {
                if (writesBelow(child, folder)) {
                    kill(child, c.signal);
                    break;
                }
                reaped = waitpid(child, &status, WNOHANG) == child;  // finished unseen
                if (reaped) break;
                usleep(50);
            }
            if (!reaped) {
                ASSERT_EQ(waitpid(child, &status, 0), child);
            }
            interrupted = WIFSIGNALED(status);
            if (interrupted) {
                EXPECT_EQ(WTERMSIG(status), c.signal) << what << ": " << slurp(path("stderr"));
            } else {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << what << ": " << slurp(path("stderr"));
            }
            // Each name holds the old file or a whole new one, and nothing else is there.
            std::vector<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                found.push_back(entry.path().string());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, names) << what;
            for (const std::string& name : names) {
                const std::string bytes = slurp(name);
                const bool whole =
                    option == "--png"
                        ? bytes.size() > 12 && bytes.substr(bytes.size() - 8, 4) == "IEND"
                        : bytes.size() == size_t(8192) * 8192 * 4;
                EXPECT_TRUE(bytes == old || whole) << what << ": " << name << " is cut short";
            }
        }
        EXPECT_TRUE(interrupted) << what << ": three runs ended before the poll saw a write";
    }
}

// A run with standard error on a new pseudo-terminal, as on a user's
// terminal (standard output too where the redirections say "{terminal}");
// what the terminal received, pieces between carriage returns and line
// ends, each without the spaces that blank out a longer line before it.
struct TerminalRun {
    int exitCode;
    std::vector<std::string> pieces;
};
TerminalRun runOnTerminal(const std::string& command, const std::string& redirections) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {-1, {}};
    const std::string terminal = ptsname(master);
    std::string more = redirections;
    for (size_t at; (at = more.find("{terminal}")) != std::string::npos;)
        more.replace(at, 10, terminal);
    const int status = std::system((command + " 2>" + terminal + " " + more).c_str());
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(n));
    close(master);
    TerminalRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
    std::string piece;
    for (const char c : got + "\n") {
        if (c != '\r' && c != '\n') {
            piece += c;
            continue;
        }
        piece.erase(piece.find_last_not_of(' ') + 1);
        if (!piece.empty()) run.pieces.push_back(piece);
        piece.clear();
    }
    return run;
}

// On a terminal a run of several frames shows one line, rewritten in place
// (frames done, the time a frame takes, the time left), then one line for
// the run. Never with --quiet, for one frame, when the hash lines go to
// the same terminal, or when standard error is no terminal.
TEST_F(RenderTool, ARunOfFramesShowsItsProgressOnATerminalOnly) {
    const std::string frames = " --size 1280x720 --mode 7 --threads 1 --frames 0..127";
    const TerminalRun shown = runOnTerminal(toolCommand() + frames, ">/dev/null");
    ASSERT_EQ(shown.exitCode, 0);
    ASSERT_GE(shown.pieces.size(), 2u) << "no progress line before the summary";
    const std::regex progress(prefix() +
                              "([0-9]+) of 128 frames, [0-9]+\\.[0-9] ms a frame, "
                              "([0-9]+\\.[0-9] s|[0-9]+:[0-9]{2} min) left");
    int before = 0;
    for (size_t i = 0; i + 1 < shown.pieces.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(shown.pieces[i], m, progress)) << shown.pieces[i];
        const int done = std::stoi(m[1]);
        EXPECT_GT(done, before) << shown.pieces[i];
        EXPECT_LT(done, 128) << shown.pieces[i];
        before = done;
    }
    EXPECT_TRUE(std::regex_match(
        shown.pieces.back(),
        std::regex(prefix() + "128 frames in [0-9]+\\.[0-9] s, [0-9]+\\.[0-9] ms a frame")))
        << shown.pieces.back();

    const struct {
        const char* args;
        const char* redirections;
    } silent[] = {
        {" --quiet", ">/dev/null"},
        {" --frame 3", ">/dev/null"},
        {" --hash", ">{terminal}"},
    };
    for (const auto& c : silent) {
        const std::string args = frames.substr(0, frames.find(" --frames")) +
                                 (std::string(c.args) == " --frame 3" ? "" : " --frames 0..9") +
                                 c.args;
        const TerminalRun quiet = runOnTerminal(toolCommand() + args, c.redirections);
        EXPECT_EQ(quiet.exitCode, 0) << args;
        for (const std::string& piece : quiet.pieces) {
            EXPECT_TRUE(piece.starts_with("mode 7 frame ")) << args << ": " << piece;
        }
    }
    const ToolRun piped = run(frames);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "") << "progress on a pipe";
}

// The name in the messages, the usage line and the version line is the
// executable's own, in each build.
TEST_F(RenderTool, VersionAndHelpNameTheToolsOwnExecutable) {
    const ToolRun version = run("--version");
    ASSERT_EQ(version.exitCode, 0) << version.err;
    const std::string start = toolName() + " " + SPINLAB_VERSION + " (renderer: ";
    EXPECT_EQ(version.out.substr(0, start.size()), start) << version.out;
    if (toolCommand() == SPINLAB_RENDER_TOOL) {
        EXPECT_EQ(version.out, start + rendererIsaName() + ")\n");
    }
    const ToolRun help = run("--help");
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "usage: " + toolName() + " [options]");
}

// The default thread count is the CPUs the tool may run on, no more than a
// quota allows: under taskset its --help names them, and a run with the
// default starts every thread it asks for (the node tool's pool holds them).
TEST_F(RenderTool, TheDefaultThreadsAreTheCpusTheToolMayRunOn) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 3; ++cpu) {
        if (CPU_ISSET(cpu, &own)) cpus.push_back(cpu);
    }
    if (cpus.size() < 3) GTEST_SKIP() << "fewer than 3 CPUs to run on";
    const std::string one = std::to_string(cpus[0]);
    const std::string three = one + "," + std::to_string(cpus[1]) + "," + std::to_string(cpus[2]);
    for (const auto& [list, count] : {std::pair{one, 1}, std::pair{three, 3}}) {
        const std::string taskset = "taskset -c " + list + " " + toolCommand();
        const ToolRun help = shell(taskset + " --help");
        ASSERT_EQ(help.exitCode, 0) << help.err;
        const std::string said = "this process may use, " +
                                 std::to_string(cpusToUse(count, cgroupCpuQuota(""))) + " here)";
        EXPECT_NE(help.out.find(said), std::string::npos) << list << ":\n" << help.out;
        const ToolRun hashes = shell(taskset + " --mode 7 --frames 0..1 --hash");
        EXPECT_EQ(hashes.exitCode, 0) << list;
        EXPECT_EQ(hashes.err, "") << list;
    }
}

TEST_F(RenderTool, MapsFolderIsMadeWithItsMissingParents) {
    for (int run_ = 0; run_ < 2; ++run_) {  // the second run finds the folders made
        const ToolRun r = run("--maps " + path("a/b/maps"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        for (const char* name :
             {"light_sphere.bgra", "light_spot.bgra", "stripes.bgra", "bump.u8"}) {
            EXPECT_TRUE(exists("a/b/maps/" + std::string(name))) << name;
        }
    }
}

// Through a pipe and from a redirected file, as a script would hand it over.
// Fitted too: the bytes are read once, by one reader, and the fit measures
// the mesh it gives, so a pipe (which cannot be read again) draws as the file.
TEST_F(RenderTool, ModelFromStandardInputRendersLikeTheSameFile) {
    ASSERT_EQ(run("--dump-model " + path("knot.3ds")).exitCode, 0);
    for (const std::string fit : {"", " --fit"}) {
        SCOPED_TRACE(fit);
        const std::string options = "--mode 6 --frames 20..21 --hash" + fit;
        const ToolRun fromFile = run(options + " --model " + path("knot.3ds"));
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
        const ToolRun redirected = runRedirected(options + " --model -", "<" + path("knot.3ds"));
        EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
        EXPECT_EQ(redirected.out, fromFile.out);
        const ToolRun piped =
            shell("cat " + path("knot.3ds") + " | " + toolCommand() + " " + options + " --model -");
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(piped.out, fromFile.out);
    }
}

// The shape scripts parse: "NUMBER same|varies NAME", one line per mode in
// order. The column is this build's own (a portable build draws every mode
// alike), so it is compared only when the tool is this test's build.
TEST_F(RenderTool, ListModesPrintsEveryModeAsNumberSameOrVariesAndName) {
    const ToolRun r = run("--list-modes");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const bool sameBuild = toolCommand() == SPINLAB_RENDER_TOOL;
    std::string want;
    for (int m = 0; m < MODE_COUNT; ++m) {
        const ModeDescription& mode = describeMode(static_cast<RenderMode>(m));
        want += std::to_string(m) + " " + (mode.sameOnEveryProcessor ? "same" : "varies") + " " +
                mode.name + "\n";
    }
    // Each line with its column checked to be one of the two words, then left out.
    auto withoutColumn = [](const std::string& text) {
        std::istringstream lines(text);
        std::string line, out;
        while (std::getline(lines, line)) {
            const size_t first = line.find(' '), second = line.find(' ', first + 1);
            const std::string column = line.substr(first + 1, second - first - 1);
            out += line.substr(0, first) +
                   (column == "same" || column == "varies" ? " * " : " ? ") +
                   line.substr(second + 1) + "\n";
        }
        return out;
    };
    if (sameBuild) {
        EXPECT_EQ(r.out, want);
    } else {
        EXPECT_EQ(withoutColumn(r.out), withoutColumn(want));
    }
}

// The ranges --help gives are the ones the options take: the last value of
// each range passes, the next one is refused with the same bounds.
TEST_F(RenderTool, HelpStatesTheRangesTheOptionsTake) {
    const ToolRun help = run("--help");
    ASSERT_EQ(help.exitCode, 0);
    const struct {
        const char* option;
        long lo, hi;
    } cases[] = {{"--mode", 0, MODE_COUNT - 1},
                 {"--frame", 0, TURN_FRAMES - 1},
                 {"--tab", 0, 65535},
                 {"--threads", 1, MAX_FRAME_THREADS},
                 {"--band-rows", 1, MAX_PICTURE_SIDE}};
    for (const auto& c : cases) {
        // "  --mode M   render mode 0..8 (default 0)": the first LO..HI of the row
        const size_t row = help.out.find("\n  " + std::string(c.option) + " ");
        ASSERT_NE(row, std::string::npos) << c.option << " in\n" << help.out;
        const std::string text = help.out.substr(row + 1, help.out.find('\n', row + 1) - row - 1);
        const size_t dots = text.find("..");
        ASSERT_NE(dots, std::string::npos) << text;
        const size_t loStart = text.find_last_not_of("0123456789", dots - 1) + 1;
        EXPECT_EQ(text.substr(loStart, dots - loStart), std::to_string(c.lo)) << text;
        EXPECT_EQ(std::stol(text.substr(dots + 2)), c.hi) << text;
        const ToolRun last = run(std::string(c.option) + " " + std::to_string(c.hi));
        EXPECT_EQ(last.exitCode, 0) << c.option << " " << c.hi << ": " << last.err;
        const ToolRun past = run(std::string(c.option) + " " + std::to_string(c.hi + 1));
        EXPECT_EQ(past.exitCode, 2) << c.option;
        EXPECT_EQ(past.err, prefix() + std::string(c.option) + ": expected a whole number from " +
                                std::to_string(c.lo) + " to " + std::to_string(c.hi) +
                                " (see --help)\n");
    }
    for (const char* option : {"--list-modes", "--help", "--version"}) {
        EXPECT_NE(help.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
}

TEST_F(RenderTool, DumpModelWritesTheEmbeddedBytesAndAFileReadBackRendersTheSame) {
    ASSERT_EQ(run("--dump-model " + path("knot.3ds")).exitCode, 0);
    const std::string dumped = slurp(path("knot.3ds"));
    ASSERT_EQ(dumped.size(), EmbeddedModel3dsSize);
    EXPECT_EQ(dumped,
              std::string(reinterpret_cast<const char*>(EmbeddedModel3ds), EmbeddedModel3dsSize));
    const ToolRun embedded = run("--mode 0 --frame 17 --hash");
    const ToolRun fromFile = run("--mode 0 --frame 17 --hash --model " + path("knot.3ds"));
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(embedded.out, fromFile.out);
}

TEST_F(RenderTool, BrokenModelFileIsRejectedWithOffsetAndNoOutputWritten) {
    {
        std::ofstream f(path("bad.3ds"), std::ios::binary);
        f << "not a model at all";
    }
    const std::string output =
        toolWritesPng() ? " --png " + path("out") : " --color " + path("out");
    const ToolRun r = run("--model " + path("bad.3ds") + output + " --hash");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, prefix() + path("bad.3ds") + ": not a 3DS file at offset 0\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(exists("out"));

    const ToolRun missing = run("--model " + path("nope.3ds"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nope.3ds"), std::string::npos);
}

// Whether this build of the tool reads assimp's formats: its --help lists them.
bool readsAssimpFormats(const std::string& help) {
    return help.find("through assimp") != std::string::npos;
}

// The extensions this build of the tool reads, as its --help names them:
// 3DS, OBJ and glTF, and those it reads through assimp.
std::vector<std::string> extensionsRead(const std::string& help) {
    std::vector<std::string> extensions = {"3ds", "obj", "gltf", "glb"};
    const std::string through = "through assimp, ";
    const size_t start = help.find(through), end = help.find(';', start);
    if (start == std::string::npos || end == std::string::npos) return extensions;
    std::string list = help.substr(start + through.size(), end - start - through.size());
    for (size_t at = 0; at < list.size();) {
        const size_t comma = std::min(list.find(", ", at), list.size());
        extensions.push_back(list.substr(at, comma - at));
        at = comma + 2;
    }
    return extensions;
}

// "3DS, OBJ and PLY", or ".3ds, .obj and .ply": how the tool lists them.
std::string listed(const std::vector<std::string>& extensions, bool byExtension) {
    const std::pair<std::string, std::string> names[] = {{"3ds", "3DS"},   {"obj", "OBJ"},
                                                         {"ply", "PLY"},   {"stl", "STL"},
                                                         {"gltf", "glTF"}, {"glb", "GLB"}};
    std::string text;
    for (size_t i = 0; i < extensions.size(); ++i) {
        text += i == 0 ? "" : i + 1 == extensions.size() ? " and " : ", ";
        std::string name = "." + extensions[i];
        for (const auto& [extension, format] : names) {
            if (!byExtension && extension == extensions[i]) name = format;
        }
        text += name;
    }
    return text;
}

// Every reader's refusal is one line naming the file, exit code 1, and
// nothing drawn or written.
TEST_F(RenderTool, ModelFilesThatCannotBeDrawnFailInOneLineNamingTheFile) {
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    writeFixture("none.obj", three);
    writeFixture("range.obj", three + "f 1 2 4\n");
    writeFixture("wide.obj", three + "f 1 2 4294967297\n");
    writeFixture("word.obj", three + "v 1 0 abc\nf 1 2 3\n");
    writeFixture("point.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n");
    writeFixture("knot.OBJ", three + "f 1 2 3\n");
    writeFixture("knot.txt", three + "f 1 2 3\n");
    writeFixture("notes", "not a model at all\n");
    writeFixture("empty.3ds", std::string("MM\x16\x00\x00\x00==\x10\x00\x00\x00"
                                          "\x02\x00\x0a\x00\x00\x00\x03\x00\x00\x00",
                                          22));
    const std::vector<std::string> reads = extensionsRead(run("--help").out);
    const std::string unknown = "{dir}/knot.txt: unknown extension .txt; this build reads " +
                                listed(reads, true) + " files";
    const std::string nameless =
        "not a model by its content: this build reads " + listed(reads, false);
    const std::string notes = "{dir}/notes: " + nameless, piped = "standard input: " + nameless;
    const FailingCase cases[] = {
        {"--model {dir}/none.obj --hash --color {dir}/c.raw", "", 1, "{dir}/none.obj: no triangles",
         "c.raw", false},
        {"--model {dir}/range.obj --hash", "", 1,
         "{dir}/range.obj: line 4: face 1 names vertex 4 of 3", "", false},
        {"--model {dir}/wide.obj --hash", "", 1,
         "{dir}/wide.obj: line 4: face 1 names vertex 4294967297 of 3", "", false},
        {"--model {dir}/word.obj --hash", "", 1,
         "{dir}/word.obj: line 4: vertex 4 has a coordinate that is not a number: \"abc\"", "",
         false},
        {"--model {dir}/point.obj --fit --hash", "", 1, "{dir}/point.obj: model has no extent", "",
         false},
        {"--model {dir}/empty.3ds --hash", "", 1, "{dir}/empty.3ds: no triangles", "", false},
        // a name says what the file is; a name without an extension does not
        {"--model {dir}/knot.txt --hash --color {dir}/c.raw", "", 1, unknown.c_str(), "c.raw",
         false},
        {"--model {dir}/notes --hash", "", 1, notes.c_str(), "", false},
        {"--model - --hash", "<{dir}/notes", 1, piped.c_str(), "", false},
    };
    const bool png = toolWritesPng();
    for (const FailingCase& c : cases) expectFailure(c, png);
    // Without --fit the same point is drawn as stored, which draws nothing.
    EXPECT_EQ(run("--model " + path("point.obj") + " --hash").exitCode, 0);
    // Standard input and a name without an extension go by the content.
    const ToolRun named = run("--model " + path("knot.OBJ") + " --hash");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(std::rename(path("knot.OBJ").c_str(), path("knot").c_str()), 0);
    EXPECT_EQ(run("--model " + path("knot") + " --hash").out, named.out);
    EXPECT_EQ(runRedirected("--model - --hash", "<" + path("knot")).out, named.out);
}

// A build without assimp (the node tool, the Windows tools) says what it
// reads when it gets a PLY or STL file: here the bunny of the npm test data
// as PLY, and a file of the bunny's corner written by assimp export as STL.
TEST_F(RenderTool, AFormatOfAnotherBuildIsRefusedNamingWhatThisOneReads) {
    const std::string help = run("--help").out;
    if (readsAssimpFormats(help)) GTEST_SKIP() << "this build reads PLY and STL";
    const Bunny bunny = readBunny();
    ASSERT_EQ(bunny.problem, "");
    writeFixture("bunny.ply", bunnyPly(bunny));
    writeFixture("corner.stl", slurp(std::string(SPINLAB_SOURCE_DIR) +
                                     "/tools/fuzz/corpus-stl/bunny-corner-binary.stl"));
    const std::string reads = "; it reads " + listed(extensionsRead(help), false);
    const std::string ply = "{dir}/bunny.ply: PLY files are not read by this build" + reads,
                      stl = "{dir}/corner.stl: STL files are not read by this build" + reads,
                      piped = "standard input: PLY files are not read by this build" + reads;
    const FailingCase cases[] = {
        {"--model {dir}/bunny.ply --hash --color {dir}/c.raw", "", 1, ply.c_str(), "c.raw", false},
        {"--model {dir}/corner.stl --hash", "", 1, stl.c_str(), "", false},
        {"--model - --hash", "<{dir}/bunny.ply", 1, piped.c_str(), "", false},
    };
    const bool png = toolWritesPng();
    for (const FailingCase& c : cases) expectFailure(c, png);
}

// assimp's formats, where the tool reads them: its refusal in one line, a
// file claiming far more than it holds refused without the memory it claims
// (a billion vertices: gigabytes, in 60 bytes of PLY), and a reader that
// would never stop stopped.
TEST_F(RenderTool, AssimpFormatsFailInOneLineWithinBoundedMemoryAndTime) {
    if (!readsAssimpFormats(run("--help").out))
        GTEST_SKIP() << "this build reads no assimp formats";
    writeFixture("points.ply",
                 "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                 "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n");
    writeFixture("broken.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n");
    writeFixture(
        "claims.ply",
        "ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\nend_header\n");
    // A binary STL file of a billion facets, cut after its count.
    writeFixture("claims.stl", std::string(80, ' ') + std::string("\x00\xca\x9a\x3b", 4));
    // A property of no known type at the end: assimp's PLY reader would read
    // at the end of the data forever.
    writeFixture("endless.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty flo\xe1t z\n");
    for (const char* name :
         {"points.ply", "broken.stl", "claims.ply", "claims.stl", "endless.ply"}) {
        const ToolRun r = run("--model " + path(name) + " --hash --color " + path("c.raw"));
        EXPECT_EQ(r.exitCode, 1) << name;
        const std::string start = prefix() + path(name) + ": ";
        EXPECT_TRUE(r.err.starts_with(start) && r.err.size() > start.size() + 1 &&
                    r.err.find('\n') == r.err.size() - 1)
            << name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << name;
        EXPECT_FALSE(exists("c.raw")) << name;
    }
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 1536L << 10) << "kilobytes at most in one of the runs";
}

// Files written by assimp export: a corner of the bunny as ASCII and binary
// STL and PLY draws alike, and the same files broken as a cut, an edit or a
// careless writer breaks them are refused in our words, never assimp's:
// its STL reader would leak what it made of them, and it names the file by
// the name it was handed, not the file's.
TEST_F(RenderTool, BrokenStlAndPlyFilesAreRefusedInOurWords) {
    if (!readsAssimpFormats(run("--help").out))
        GTEST_SKIP() << "this build reads no assimp formats";
    const std::string corpus = std::string(SPINLAB_SOURCE_DIR) + "/tools/fuzz/corpus-";
    const std::string asciiStl = slurp(corpus + "stl/bunny-corner-ascii.stl"),
                      binaryStl = slurp(corpus + "stl/bunny-corner-binary.stl"),
                      asciiPly = slurp(corpus + "ply/bunny-corner-ascii.ply");
    ASSERT_TRUE(asciiStl.starts_with("solid ") && binaryStl.size() == 84 + 12 * 50 &&
                asciiPly.starts_with("ply\n"));
    writeFixture("ascii.stl", asciiStl);
    writeFixture("binary.stl", binaryStl);
    writeFixture("ascii.ply", asciiPly);
    writeFixture("binary.ply", slurp(corpus + "ply/bunny-corner-binary.ply"));
    const std::string frames = " --mode 1 --frames 0..3 --hash";
    const ToolRun drawn = run("--model " + path("ascii.stl") + frames);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    for (const char* name : {"binary.stl", "ascii.ply", "binary.ply"})
        EXPECT_EQ(run("--model " + path(name) + frames).out, drawn.out) << name;

    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? "(no " + from + ")" : text.replace(at, from.size(), to);
    };
    // "STL line N: " for a file that ends at its end.
    auto lastLine = [](const std::string& text) {
        return "STL line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + ": ";
    };
    size_t sixthLoop = 0;
    for (int k = 0; k < 6; ++k) sixthLoop = asciiStl.find("endloop", sixthLoop + 1);
    const std::string cut = asciiStl.substr(0, sixthLoop),
                      unended = asciiStl.substr(0, asciiStl.find("endsolid"));
    const struct {
        std::string name, content, why;
    } cases[] = {
        {"cut.stl", cut, lastLine(cut) + "the file ends inside a facet"},
        {"unended.stl", unended, lastLine(unended) + "the file ends before \"endsolid\""},
        {"word.stl", replaced(asciiStl, "vertex 0.569251001 ", "vertex 0.569251001x "),
         "STL line 4: a coordinate that is not a number"},
        {"split.stl", replaced(asciiStl, " 0.155925006", "\r0.155925006"),
         "STL line 4: a coordinate that is not a number"},
        {"shouting.stl", replaced(asciiStl, "endloop", "ENDLOOP"),
         "STL line 7: \"endloop\" expected"},
        {"empty.stl", "solid nothing\nendsolid nothing\n", "STL line 2: a solid without facets"},
        {"named.stl", replaced(asciiStl, "solid AssimpScene", "solid endsolid"),
         "STL line 1: \"endsolid\" in the name of a solid"},
        {"short.stl", binaryStl.substr(0, binaryStl.size() - 1),
         "not an STL file: a binary one of 12 facets, as its header says, is 684 bytes, not 683"},
        // a header the reader takes for big-endian UTF-16 text
        {"marked.stl", "\xFE\xFF" + binaryStl.substr(2),
         "not an STL file the reader can read: its header starts with a byte-order mark"},
        {"text.stl", "facet normal 0 0 1\n",
         "not an STL file: text that does not start with \"solid\""},
        {"word.ply", replaced(asciiPly, "\n0.569251001 ", "\n0.569251001- "),
         "PLY data line 1: a value that is not a float"},
        {"wide.ply", replaced(asciiPly, "\n3 0 1 2\n", "\n3 0 1 99999999999\n"),
         "PLY data line 37: a value that is not an int"},
    };
    for (const auto& c : cases) {
        writeFixture(c.name, c.content);
        const ToolRun r = run("--model " + path(c.name) + " --hash");
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err, prefix() + path(c.name) + ": " + c.why + "\n") << c.name;
    }
}

TEST_F(RenderTool, HelpNamesTheFormatsItReadsAndTheFileLimit) {
    const std::string help = run("--help").out;
    EXPECT_NE(help.find("this build reads 3DS (its own reader)"), std::string::npos) << help;
    EXPECT_NE(help.find("OBJ (tinyobjloader)"), std::string::npos) << help;
    EXPECT_NE(help.find("0x4D4D"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --fit "), std::string::npos) << help;
    EXPECT_GE(modelFileLimit(), size_t(256) << 20);
    EXPECT_NE(help.find("glTF 2.0 .gltf and .glb (tinygltf)"), std::string::npos) << help;
    EXPECT_NE(help.find("one that starts with glTF as GLB"), std::string::npos) << help;
    EXPECT_NE(help.find("one without (standard input too) by its content"), std::string::npos)
        << help;
    EXPECT_NE(help.find("no absolute path, no .., no URL"), std::string::npos) << help;
    if (readsAssimpFormats(help)) {
        EXPECT_NE(help.find("through assimp, ply, stl;\n"), std::string::npos) << help;
    }
}

// The bunny of the npm test data as OBJ, and as PLY where the tool reads it:
// the same numbers, so the same frames; fitted, every frame differs from the
// bunny as stored.
TEST_F(RenderTool, TheBunnyDrawsAlikeFromObjAndPlyAndFitted) {
    const Bunny bunny = readBunny();
    ASSERT_EQ(bunny.problem, "");
    writeFixture("bunny.obj", bunnyObj(bunny));
    writeFixture("bunny.ply", bunnyPly(bunny));
    const std::string frames = " --mode 7 --frames 0..3 --hash";
    const ToolRun obj = run("--model " + path("bunny.obj") + " --fit" + frames);
    ASSERT_EQ(obj.exitCode, 0) << obj.err;
    const ToolRun stored = run("--model " + path("bunny.obj") + frames);
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_NE(obj.out.substr(0, obj.out.find('\n')), stored.out.substr(0, stored.out.find('\n')));
    if (readsAssimpFormats(run("--help").out)) {
        const ToolRun ply = run("--model " + path("bunny.ply") + " --fit" + frames);
        ASSERT_EQ(ply.exitCode, 0) << ply.err;
        EXPECT_EQ(ply.out, obj.out);
    }
}

// The bunny in every format the tool reads draws as its OBJ, hash for hash,
// in every mode: glTF and GLB (every build), PLY and STL, ASCII and binary
// (where assimp is linked), as assimp exports it, and the ASCII PLY of the
// package's own numbers, whose decimals the tool reads correctly rounded
// (assimp's own parser of decimal numbers is an ulp off in some of them).
// The exports are made from the binary PLY, whose floats assimp copies
// exactly. STL stores every face's corners apart: welded, they are the
// OBJ's vertices.
TEST_F(RenderTool, TheBunnyDrawsAsItsObjFromEveryFormat) {
    const Bunny bunny = readBunny();
    ASSERT_EQ(bunny.problem, "");
    writeFixture("bunny.obj", bunnyObj(bunny));
    writeFixture("bunny.ply", bunnyPly(bunny));
    writeFixture("bunny-binary.ply", bunnyBinaryPly(bunny));
    const bool assimpFormats = readsAssimpFormats(run("--help").out);
    std::vector<std::string> files = {"bunny.glb", "bunny.gltf"};
    if (assimpFormats) {
        files.insert(files.end(), {"bunny.ply", "bunny-binary.ply", "bunny-ascii.stl",
                                   "bunny-binary.stl", "bunny-ascii.ply"});
    }
    const char* const exports[][2] = {{"bunny.glb", "glb2"},
                                      {"bunny.gltf", "gltf2"},
                                      {"bunny-ascii.stl", "stl"},
                                      {"bunny-binary.stl", "stlb"},
                                      {"bunny-ascii.ply", "ply"}};
    for (const auto& [name, format] : exports) {
        const ToolRun made =
            shell("assimp export " + path("bunny-binary.ply") + " " + path(name) + " -f" + format);
        ASSERT_EQ(made.exitCode, 0) << name << ": " << made.err << " (is assimp-utils installed?)";
    }
    ASSERT_TRUE(exists("bunny.bin")) << "the glTF file's buffer beside it";
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        const std::string frames =
            " --fit --mode " + std::to_string(mode) + " --frames 0..7 --hash";
        const ToolRun obj = run("--model " + path("bunny.obj") + frames);
        ASSERT_EQ(obj.exitCode, 0) << obj.err;
        for (const std::string& file : files) {
            const ToolRun other = run("--model " + path(file) + frames);
            ASSERT_EQ(other.exitCode, 0) << file << ": " << other.err;
            EXPECT_EQ(other.out, obj.out) << file << " in mode " << mode;
        }
    }
}

// glTF files that cannot be drawn: the ones that crashed the reader kept
// before (cycles and deep chains of nodes, deep JSON, accessors past their
// views, missing counts and lengths), glTF 1.0, and buffers that name files
// outside the model's folder. Each is refused in one line naming the file,
// exit code 1, nothing drawn or written.
TEST_F(RenderTool, GltfFilesThatCannotBeDrawnFailInOneLine) {
    const std::string triangle =
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
        R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)";
    const std::string accessor =
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)";
    const std::string view = R"("bufferViews":[{"buffer":0,"byteLength":36}],)";
    auto file = [&](const std::string& nodes, const std::string& accessors,
                    const std::string& views, const std::string& buffers = "") {
        return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)" +
               (buffers.empty() ? triangle
                                : R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)" +
                                      buffers + ",") +
               accessors + views + nodes + "}";
    };
    std::string chain = R"("nodes":[)";
    for (int i = 1; i < 100000; ++i) chain += R"({"children":[)" + std::to_string(i) + "]},";
    chain += R"({"mesh":0}])";
    auto naming = [&](const std::string& uri) {
        return file(R"("nodes":[{"mesh":0}])", accessor, view,
                    R"("buffers":[{"byteLength":36,"uri":")" + uri + R"("}])");
    };
    const std::string rule = ": only files in the model's folder are read";
    const struct {
        std::string name, content, why;
    } cases[] = {
        {"self.gltf", file(R"("nodes":[{"mesh":0,"children":[0]}])", accessor, view),
         "node 0 is reached twice (a cycle, or a node of two parents)"},
        {"cycle.gltf",
         file(R"("nodes":[{"mesh":0,"children":[1]},{"children":[0]}])", accessor, view),
         "node 0 is reached twice (a cycle, or a node of two parents)"},
        {"chain.gltf", file(chain, accessor, view), "nodes nested deeper than 1000"},
        {"deep.gltf",
         R"({"asset":{"version":"2.0"},"extras":)" + std::string(200000, '[') +
             std::string(200000, ']') + "}",
         "JSON nested deeper than 64 levels"},
        {"count6.gltf",
         file(R"("nodes":[{"mesh":0}])",
              R"("accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3"}],)",
              view),
         "mesh 0 primitive 0 positions: accessor 0 (6 elements of 12 bytes from byte 0) passes "
         "the end of buffer view 0 (36 bytes)"},
        {"nolength.gltf",
         file(R"("nodes":[{"mesh":0}])", accessor, R"("bufferViews":[{"buffer":0}],)"),
         "a buffer view has no byteLength"},
        {"nocount.gltf",
         file(R"("nodes":[{"mesh":0}])",
              R"("accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3"}],)", view),
         "an accessor has no count"},
        {"version1.gltf",
         R"({"asset":{"version":"1.0"},"nodes":{"n":{"children":["n"]}},"scene":"s",)"
         R"("scenes":{"s":{"nodes":["n"]}}})",
         "glTF 1.0, which is obsolete and not read (glTF 2.0 is)"},
        {"up.gltf", naming("../bunny.bin"),
         "buffer 0 names a file outside the model's folder (../bunny.bin)" + rule},
        {"absolute.gltf", naming("/etc/passwd"),
         "buffer 0 names an absolute path (/etc/passwd)" + rule},
        {"url.gltf", naming("https://example.invalid/bunny.bin"),
         "buffer 0 names a URL or a drive (https://example.invalid/bunny.bin)" + rule},
    };
    for (const auto& c : cases) {
        writeFixture(c.name, c.content);
        const ToolRun r = run("--model " + path(c.name) + " --hash --color " + path("c.raw"));
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err, prefix() + path(c.name) + ": " + c.why + "\n") << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        EXPECT_FALSE(exists("c.raw")) << c.name;
    }
    // Standard input has no folder: a GLB naming a buffer in another file.
    std::string json = naming("bunny.bin");
    while (json.size() % 4) json += ' ';
    std::string glb = "glTF";
    for (const uint32_t word : {2u, uint32_t(20 + json.size()), uint32_t(json.size())})
        glb.append(reinterpret_cast<const char*>(&word), 4);
    writeFixture("separate.glb", glb + "JSON" + json);
    const ToolRun r = runRedirected("--model - --hash", "<" + path("separate.glb"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, prefix() +
                         "standard input: buffer 0 is in another file (bunny.bin), which a model "
                         "without a folder cannot read: use .glb or data: URIs\n");
}

// The files hold the very bytes of the maps this process builds with the
// tool's start-up: the stored lights, and after Tab presses.
TEST_F(RenderTool, MapsFilesHoldTheMapsBuiltInProcess) {
    const struct {
        const char* tabArgs;
        std::vector<uint16_t> seeds;
    } cases[] = {{"", {}}, {"--tab 7", {7}}, {"--tab 7 --tab 60001", {7, 60001}}};
    auto bytes = [](const void* data, size_t size) {
        return std::string(static_cast<const char*>(data), size);
    };
    for (const auto& c : cases) {
        const std::string dir = path("maps" + std::to_string(c.seeds.size()));
        ASSERT_EQ(run("--maps " + dir + " " + c.tabArgs).exitCode, 0) << c.tabArgs;
        buildScene();
        for (const uint16_t seed : c.seeds) applyKeyWithSeed(AppKey::Tab, seed);
        EXPECT_EQ(slurp(dir + "/light_sphere.bgra"), bytes(LightSphereMap, sizeof LightSphereMap))
            << c.tabArgs;
        EXPECT_EQ(slurp(dir + "/light_spot.bgra"), bytes(LightSpotMap, sizeof LightSpotMap))
            << c.tabArgs;
        EXPECT_EQ(slurp(dir + "/stripes.bgra"), bytes(StripeTexture, sizeof StripeTexture))
            << c.tabArgs;
        EXPECT_EQ(slurp(dir + "/bump.u8"), bytes(BumpMap, sizeof BumpMap)) << c.tabArgs;
    }
}

// Decoded by ffmpeg's own PNG reader, not the library that wrote them: the
// colour pictures are the maps' red, green and blue bytes, the bump picture
// is the bump map.
TEST_F(RenderTool, MapPicturesDecodeToTheRawMaps) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    ASSERT_EQ(run("--maps " + path("maps") + " --maps-png --tab 31337").exitCode, 0);
    for (const char* name : {"light_sphere", "light_spot", "stripes", "bump"}) {
        const bool grey = std::string(name) == "bump";
        const std::string picture = path("maps/" + std::string(name) + ".png");
        const ToolRun decoded = shell("ffmpeg -v error -i " + picture + " -f rawvideo -pix_fmt " +
                                      (grey ? "gray" : "rgb24") + " -");
        ASSERT_EQ(decoded.exitCode, 0) << name << ": " << decoded.err << " (is ffmpeg installed?)";
        const std::string raw = slurp(path("maps/" + std::string(name) + (grey ? ".u8" : ".bgra")));
        ASSERT_EQ(raw.size(), 512u * 512u * (grey ? 1u : 4u)) << name;
        std::string want;
        if (grey) {
            want = raw;
        } else {
            for (size_t i = 0; i < raw.size(); i += 4) want += {raw[i + 2], raw[i + 1], raw[i]};
        }
        EXPECT_TRUE(decoded.out == want) << name << ": the picture differs from the map";
    }
}

TEST_F(RenderTool, MapPicturesNeedTheMapsDirectory) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    const ToolRun r = run("--maps-png");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, prefix() + "--maps-png: needs --maps DIR (see --help)\n");
}

// Frames in an animated WebP: one ANMF chunk each inside the RIFF container
// (the Debian ffmpeg cannot decode animated WebP, so ffprobe cannot count them).
size_t webpFrames(const std::string& file) {
    size_t frames = 0;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WEBP") != 0)
        return 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size =
            uint32_t(uint8_t(file[at + 4])) | uint32_t(uint8_t(file[at + 5])) << 8 |
            uint32_t(uint8_t(file[at + 6])) << 16 | uint32_t(uint8_t(file[at + 7])) << 24;
        if (file.compare(at, 4, "ANMF") == 0) ++frames;
        at += 8 + size + (size & 1);  // chunks are padded to even sizes
    }
    return frames;
}

TEST_F(RenderTool, TurnScriptMakesAnAnimationOfTheRequestedFrames) {
    if (SPINLAB_TOOL_EMULATED || toolCommand() != SPINLAB_RENDER_TOOL) {
        GTEST_SKIP() << "the script runs a tool of the build machine, named by its path";
    }
    // At the default picture and at another, its shape kept.
    const struct {
        const char *size, *out;
        int frames, width, height;
    } cases[] = {{"", "turn.gif", 12, 160, 90},
                 {"", "turn.webp", 5, 96, 54},
                 {"--size 333x201 ", "odd.gif", 6, 111, 67}};
    for (const auto& c : cases) {
        const std::string out = path(c.out);
        const ToolRun made = shell("SPINLAB_RENDER=" + toolCommand() + " " + SPINLAB_SOURCE_DIR +
                                   "/tools/turn.sh " + c.size + "5 " + out + " " +
                                   std::to_string(c.frames) + " " + std::to_string(c.width));
        ASSERT_EQ(made.exitCode, 0) << c.out << ": " << made.err;
        if (std::string(c.out).ends_with(".gif")) {
            const ToolRun probe = shell(
                "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=nb_read_frames,width,height -of csv=p=0 " +
                out);
            ASSERT_EQ(probe.exitCode, 0) << probe.err;
            EXPECT_EQ(probe.out, std::to_string(c.width) + "," + std::to_string(c.height) + "," +
                                     std::to_string(c.frames) + "\n");
        } else {
            EXPECT_EQ(webpFrames(slurp(out)), static_cast<size_t>(c.frames));
        }
    }
    // The modes it takes are the ones the tool lists.
    std::string modes = "0";
    for (int m = 1; m < MODE_COUNT; ++m) modes.append(" ").append(std::to_string(m));
    for (const std::string& mode : {std::to_string(MODE_COUNT), std::string("x")}) {
        const ToolRun refused = shell("SPINLAB_RENDER=" + toolCommand() + " " + SPINLAB_SOURCE_DIR +
                                      "/tools/turn.sh " + mode + " " + path("no.gif"));
        EXPECT_EQ(refused.exitCode, 2) << mode;
        EXPECT_EQ(refused.err, "turn.sh: MODE must be one of " + modes + "\n") << mode;
    }
}

TEST_F(RenderTool, TabSeedsAndZoomKeysChangeTheImageDeterministically) {
    const ToolRun base = run("--mode 1 --hash");
    const ToolRun tab = run("--mode 1 --tab 4242 --hash");
    const ToolRun tabAgain = run("--mode 1 --tab 4242 --hash");
    const ToolRun zoomed = run("--mode 1 --zoom-keys ++ --hash");
    const ToolRun zoomedByValue = run("--mode 1 --zoom 4.32 --hash");  // 3 * 1.2 * 1.2 in floats
    EXPECT_EQ(tab.out, tabAgain.out);
    EXPECT_NE(base.out, tab.out);
    EXPECT_NE(base.out, zoomed.out);
    EXPECT_EQ(zoomed.out, zoomedByValue.out);
}

// A build without libpng says so in --help and refuses the PNG options in
// one line; a build with it says that too and writes them.
TEST_F(RenderTool, PngOptionsFollowWhatHelpSaysOfThisBuild) {
    const ToolRun help = run("--help");
    ASSERT_EQ(help.exitCode, 0);
    const bool built = help.out.find("PNG output is in this build.\n") != std::string::npos;
    EXPECT_NE(built, help.out.find("PNG output is not in this build") != std::string::npos)
        << help.out;
    for (const char* option : {"--png", "--sheet"}) {
        const ToolRun r = run(std::string(option) + " " + path("x.png"));
        if (built) {
            EXPECT_EQ(r.exitCode, 0) << option << ": " << r.err;
            EXPECT_TRUE(exists("x.png")) << option;
        } else {
            EXPECT_EQ(r.exitCode, 2) << option;
            EXPECT_EQ(r.err, prefix() + std::string(option) +
                                 ": PNG output is not in this build (see --help)\n");
            EXPECT_FALSE(exists("x.png")) << option;
        }
        std::remove(path("x.png").c_str());
    }
}

auto pngSize(const std::string& png) {
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    return png.size() > 24 && png.compare(1, 3, "PNG") == 0 ? std::pair{be32(16), be32(20)}
                                                            : std::pair{0u, 0u};
}

// The grid comes from the mode count: a sheet of this build's modes has the
// layout's columns and rows of half-size frames, of the picture's size.
TEST_F(RenderTool, SheetIsSizedForTheModeCountAndThePicture) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    const struct {
        const char* args;
        uint32_t width, height;
    } cases[] = {{"", SCREEN_WIDTH, SCREEN_HEIGHT},
                 {"--size 333x201", 333, 201},
                 {"--size 16x17", 16, 17},
                 {"--size 1920x1080", 1920, 1080}};
    const SheetLayout layout = sheetLayout(MODE_COUNT);
    for (const auto& c : cases) {
        ASSERT_EQ(run(std::string(c.args) + " --sheet " + path("sheet.png")).exitCode, 0) << c.args;
        EXPECT_EQ(pngSize(slurp(path("sheet.png"))),
                  (std::pair{uint32_t(layout.columns) * (c.width / 2),
                             uint32_t(layout.rows) * (c.height / 2)}))
            << c.args;
    }
}

// The sheet draws every mode; the run's own frames are still of its mode.
TEST_F(RenderTool, SheetLeavesTheRunsFramesAsWithoutIt) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    const ToolRun plain = run("--mode 4 --frame 9 --hash");
    const ToolRun withSheet = run("--mode 4 --frame 9 --hash --sheet " + path("sheet.png"));
    ASSERT_EQ(withSheet.exitCode, 0) << withSheet.err;
    EXPECT_EQ(withSheet.out, plain.out);
}

TEST_F(RenderTool, PngHasTheScreenSize) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    ASSERT_EQ(run("--mode 4 --png " + path("f.png")).exitCode, 0);
    const std::string png = slurp(path("f.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 800u);
    EXPECT_EQ(be32(20), 450u);
    EXPECT_EQ(png[25], 2);  // colour type RGB
}

// Decoded by ffmpeg, not the library that wrote it: the depth picture of a
// frame is its raw depth buffer mapped as --help and the README say, the
// nearest drawn depth 65535, the farthest 1, cleared pixels 0; in the flat
// mode (16.16) as in a 24.8 mode, in frames written together.
TEST_F(RenderTool, DepthPictureIsTheRawDepthBufferNearestBrightest) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    for (const char* mode : {"0", "5", "8"}) {
        const std::string args = std::string("--mode ") + mode + " --size 333x201 --frames 40..42";
        ASSERT_EQ(run(args + " --depth " + path("d%d.raw") + " --depth-png " + path("d%d.png") +
                      " --png " + path("c%d.png"))
                      .exitCode,
                  0)
            << mode;
        for (const int frame : {40, 41, 42}) {
            const std::string f = std::to_string(frame);
            const std::string raw = slurp(path("d" + f + ".raw"));
            ASSERT_EQ(raw.size(), 333u * 201u * 4u);
            const ToolRun decoded = shell("ffmpeg -v error -i " + path("d" + f + ".png") +
                                          " -f rawvideo -pix_fmt gray16be -");
            ASSERT_EQ(decoded.exitCode, 0) << decoded.err << " (is ffmpeg installed?)";
            ASSERT_EQ(decoded.out.size(), 333u * 201u * 2u);
            std::vector<int32_t> depth(333 * 201);
            std::memcpy(depth.data(), raw.data(), raw.size());
            int32_t nearest = DEPTH_CLEAR, farthest = INT32_MIN;
            for (const int32_t d : depth) {
                if (d == DEPTH_CLEAR) continue;
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
            ASSERT_LT(nearest, farthest) << "mode " << mode << " frame " << frame;
            size_t brightest = 0, darkest = 0, wrong = 0;
            for (size_t i = 0; i < depth.size(); ++i) {
                const int grey = uint8_t(decoded.out[2 * i]) << 8 | uint8_t(decoded.out[2 * i + 1]);
                // in double here, against the tool's integers
                const long want =
                    depth[i] == DEPTH_CLEAR
                        ? 0
                        : 65535 - std::lround(std::floor(double(depth[i] - nearest) * 65534.0 /
                                                             double(farthest - nearest) +
                                                         0.5));
                wrong += grey != want;
                brightest += grey == 65535;
                darkest += grey == 1;
            }
            EXPECT_EQ(wrong, 0u) << "mode " << mode << " frame " << frame;
            EXPECT_GT(brightest, 0u);
            EXPECT_GT(darkest, 0u);
        }
    }
}

// The mapping's edges: a frame of one drawn depth is all 65535, halves
// round up, and depths of any sign map alike.
TEST(DepthPicture, TheSpreadMapsItsEndsTo65535And1) {
    const struct {
        int32_t nearest, farthest, depth;
        uint16_t grey;
    } cases[] = {
        {100, 100, 100, 65535},
        {100, 200, 100, 65535},
        {100, 200, 200, 1},
        {0, 2, 1, 32768},
        {0, 65534 * 2, 1, 65534},
        {0, 65534 * 2, 3, 65533},
        {-5000, 5000, 0, 32768},
        {INT32_MIN, DEPTH_CLEAR - 1, DEPTH_CLEAR - 1, 1},
        {INT32_MIN, 0, INT32_MIN, 65535},
        {100, 200, DEPTH_CLEAR, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(depthGrey(c.depth, {c.nearest, c.farthest, true}), c.grey)
            << c.nearest << ".." << c.farthest << ": " << c.depth;
    }
    const int32_t depths[] = {DEPTH_CLEAR, 7, -3, DEPTH_CLEAR, 12};
    const DepthSpread spread = drawnDepths(depths, 5);
    EXPECT_TRUE(spread.drawn);
    EXPECT_EQ(spread.nearest, -3);
    EXPECT_EQ(spread.farthest, 12);
    EXPECT_FALSE(drawnDepths(depths, 1).drawn);
    uint8_t grey[10];
    depthToGrey16(depths, 5, spread, grey);
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 10),
              (std::vector<uint8_t>{0, 0, 0x55, 0x56, 0xFF, 0xFF, 0, 0, 0, 1}));
}

// The PNG frames are encoded in batches, a frame a thread: each file is its
// own frame, for every batch and the short one at the end, with the depth
// pictures beside them.
TEST_F(RenderTool, PngFramesEncodedOnTheThreadsAreEachTheirOwnFrame) {
    if (!toolWritesPng()) GTEST_SKIP() << "this build has no PNG output";
    const std::string frames = "--mode 2 --size 96x54 --frames 20..30";
    ASSERT_EQ(run(frames + " --threads 3 --png " + path("p%02d.png") + " --depth-png " +
                  path("d%02d.png"))
                  .exitCode,
              0);
    const std::string raw = run(frames + " --threads 1 --color -").out;
    ASSERT_EQ(raw.size(), 11u * 96u * 54u * 4u);
    std::string rgb;
    for (size_t i = 0; i < raw.size(); i += 4) rgb += {raw[i + 2], raw[i + 1], raw[i]};
    const ToolRun decoded = shell("ffmpeg -v error -start_number 20 -i " + path("p%02d.png") +
                                  " -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err << " (is ffmpeg installed?)";
    EXPECT_TRUE(decoded.out == rgb) << "the PNG frames differ from the raw frames";
    // Each depth picture as written alone, on one thread.
    for (const int frame : {20, 23, 30}) {
        const std::string f = std::to_string(frame);
        ASSERT_EQ(run("--mode 2 --size 96x54 --threads 1 --frame " + f + " --depth-png " +
                      path("alone.png"))
                      .exitCode,
                  0);
        EXPECT_TRUE(slurp(path("alone.png")) == slurp(path("d" + f + ".png"))) << frame;
    }
}

// --size WxH: every output is of that picture, the hashes and the digest are
// those of its raw buffers, and the other build of the tool, drawing in
// bands on several threads, prints the same hashes.
TEST_F(RenderTool, SizeSetsThePictureOfEveryOutput) {
    const bool png = toolWritesPng();
    const struct { int width, height; } sizes[] = {{16, 16}, {333, 201}, {1920, 1080}};
    auto fnv = [](const std::string& bytes) { return hex64(fnv1a64(bytes.data(), bytes.size())); };
    for (const auto& size : sizes) {
        const std::string wxh = std::to_string(size.width) + "x" + std::to_string(size.height);
        const size_t bytes = size_t(size.width) * size_t(size.height) * 4;
        const std::string frames = "--size " + wxh + " --mode 5 --zoom-keys + --frames 3..4";
        const std::string dir = path(wxh);
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        const ToolRun r = run(frames + " --hash --color " + dir + "/c%d.raw --depth " + dir +
                              "/d%d.raw" + (png ? " --png " + dir + "/p%d.png" : ""));
        ASSERT_EQ(r.exitCode, 0) << wxh << ": " << r.err;
        std::string hashes, colors, depths;
        for (const int frame : {3, 4}) {
            const std::string f = std::to_string(frame);
            const std::string color = slurp(dir + "/c" + f + ".raw");
            const std::string depth = slurp(dir + "/d" + f + ".raw");
            ASSERT_EQ(color.size(), bytes) << wxh;
            ASSERT_EQ(depth.size(), bytes) << wxh;
            hashes += "mode 5 frame " + f + " color " + fnv(color) + " depth " + fnv(depth) + "\n";
            colors += color;
            depths += depth;
            if (!png) continue;
            const std::string picture = dir + "/p" + f + ".png";
            EXPECT_EQ(pngSize(slurp(picture)),
                      (std::pair{uint32_t(size.width), uint32_t(size.height)}))
                << wxh;
            const ToolRun decoded =
                shell("ffmpeg -v error -i " + picture + " -f rawvideo -pix_fmt rgb24 -");
            ASSERT_EQ(decoded.exitCode, 0) << decoded.err << " (is ffmpeg installed?)";
            std::string rgb;
            for (size_t i = 0; i < color.size(); i += 4)
                rgb += {color[i + 2], color[i + 1], color[i]};
            EXPECT_TRUE(decoded.out == rgb) << wxh << ": the PNG differs from the raw frame";
        }
        EXPECT_EQ(r.out, hashes) << wxh;
        const ToolRun streamed = run(frames + " --color -");
        ASSERT_EQ(streamed.exitCode, 0) << wxh << ": " << streamed.err;
        EXPECT_EQ(streamed.out.size(), 2 * bytes) << wxh;
        EXPECT_TRUE(streamed.out == colors) << wxh << ": the stream differs from the files";
        const ToolRun digest = run(frames + " --digest");
        EXPECT_EQ(digest.out,
                  "mode 5 frames 3..4 color " + fnv(colors) + " depth " + fnv(depths) + "\n")
            << wxh;
#ifdef SPINLAB_PEER_RENDER_TOOL
        if (toolCommand() == SPINLAB_RENDER_TOOL) {
            const ToolRun peer = shell(std::string(SPINLAB_PEER_RENDER_TOOL) + " " + frames +
                                       " --hash --threads 3 --band-rows 7");
            EXPECT_EQ(peer.exitCode, 0) << peer.err;
            EXPECT_EQ(peer.out, hashes)
                << wxh << ": " << SPINLAB_PEER_RENDER_TOOL << " draws other pictures";
        }
#endif
    }
}

// Without --size the picture is the design's 800 x 450, the same as asked
// for by name, and its frames are the golden table's.
TEST_F(RenderTool, DefaultPictureIsTheDesignsWithTheGoldenFrames) {
    const std::string frame = "--mode 7 --frame 77";
    const ToolRun color = run(frame + " --color -");
    const ToolRun depth = run(frame + " --depth -");
    const ToolRun named = run(frame + " --size 800x450 --color -");
    ASSERT_EQ(color.exitCode, 0) << color.err;
    ASSERT_EQ(color.out.size(), 800u * 450u * 4u);
    ASSERT_EQ(depth.out.size(), 800u * 450u * 4u);
    EXPECT_TRUE(named.out == color.out) << "--size 800x450 draws another picture";
    std::ifstream golden(std::string(SPINLAB_SOURCE_DIR) + "/tests/golden/images.txt");
    std::string line, row;
    // "mode frame zoom-keys tab-seed color depth", without a size after it
    while (std::getline(golden, line)) {
        if (line.starts_with("7 77 - - ") && std::count(line.begin(), line.end(), ' ') == 5)
            row = line;
    }
    ASSERT_FALSE(row.empty()) << "no golden row for mode 7 frame 77";
    EXPECT_EQ("7 77 - - " + hex64(fnv1a64(color.out.data(), color.out.size())) + " " +
                  hex64(fnv1a64(depth.out.data(), depth.out.size())),
              row);
}

// A picture the memory cannot hold (the process's address space is limited
// below its two buffers) fails in one line, exit code 1, and writes nothing.
TEST_F(RenderTool, APictureTheMemoryCannotHoldFailsInOneLineAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    if (SPINLAB_TOOL_EMULATED || toolCommand() != SPINLAB_RENDER_TOOL) {
        GTEST_SKIP() << "an emulator or node needs more address space than the limit leaves";
    }
    const ToolRun r = shell("ulimit -v 400000; " + toolCommand() +
                            " --size 8192x8192 --hash --color " + path("c.raw"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, prefix() + "no memory for a 8192x8192 picture\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(exists("c.raw"));
}

}  // namespace
