// The headless render tool as a user meets it: options, errors, outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "frame/modes.h"
#include "model/model.h"
#include "state/state.h"
#include "tests/support/bunny.h"
#include "tools/common/fnv1a.h"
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
    const struct {
        std::string args;
        const char* option;
        std::string what = "";  // what the line says after the option, where pinned
    } cases[] = {
        {"--bogus", "--bogus"},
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

// Standard output carries one stream, and never raw frames to a terminal.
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

    // A pseudo-terminal stands in for a user's terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    for (const char* stream : {"--color", "--depth"}) {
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
TEST_F(RenderTool, ModelFromStandardInputRendersLikeTheSameFile) {
    ASSERT_EQ(run("--dump-model " + path("knot.3ds")).exitCode, 0);
    const ToolRun fromFile = run("--mode 6 --frames 20..21 --hash --model " + path("knot.3ds"));
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    const ToolRun redirected =
        runRedirected("--mode 6 --frames 20..21 --hash --model -", "<" + path("knot.3ds"));
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_EQ(redirected.out, fromFile.out);
    const ToolRun piped = shell("cat " + path("knot.3ds") + " | " + toolCommand() +
                                " --mode 6 --frames 20..21 --hash --model -");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, fromFile.out);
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
// 3DS and OBJ, and those it reads through assimp.
std::vector<std::string> extensionsRead(const std::string& help) {
    std::vector<std::string> extensions = {"3ds", "obj"};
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
    EXPECT_NE(help.find("any other by its extension, and one without (standard input too)\n"),
              std::string::npos)
        << help;
    if (readsAssimpFormats(help)) {
        EXPECT_NE(help.find("through assimp, ply, stl, gltf, glb;\n"), std::string::npos) << help;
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
    const struct {
        const char* out;
        int frames, width, height;
    } cases[] = {{"turn.gif", 12, 160, 90}, {"turn.webp", 5, 96, 54}};
    for (const auto& c : cases) {
        const std::string out = path(c.out);
        const ToolRun made = shell("SPINLAB_RENDER=" + toolCommand() + " " + SPINLAB_SOURCE_DIR +
                                   "/tools/turn.sh 5 " + out + " " + std::to_string(c.frames) +
                                   " " + std::to_string(c.width));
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
