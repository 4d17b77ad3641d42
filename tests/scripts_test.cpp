// The measuring scripts' checks of their own arguments: a wrong one is one
// line that says what is wrong, never a Python traceback.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BenchTableScript, BadArgumentsGiveOneLineAndExitCode2) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly starts no processes";
#endif
    // A writable array, since mkdtemp puts the chosen name over the X's in place.
    char templ[] = "/tmp/spinlab-scripts-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    // A build folder with the render tool but no benchmarks.
    ASSERT_EQ(
        std::system(("mkdir -p " + dir + "/half/tools && printf '#!/bin/sh\\n' >" + dir +
                     "/half/tools/spinlab-render && chmod +x " + dir + "/half/tools/spinlab-render")
                        .c_str()),
        0);
    // The option cases pass dir, which has no render tool, so they also pin the order of the
    // checks: a bad option must be reported before the build folder is looked at.
    const struct {
        std::string args, err;  // err: how the one line starts after "bench_table.py: "
    } cases[] = {
        {"--repetitions 0 " + dir, "--repetitions 0: expected a whole number from 1 up"},
        {"--repetitions -2 " + dir, "--repetitions -2: expected a whole number from 1 up"},
        {"--repetitions many " + dir, "argument --repetitions: invalid int value: 'many'"},
        {"--cpu 99999 " + dir, "--cpu 99999: no such core here (cores "},
        {"--cpu -1 " + dir, "--cpu -1: no such core here (cores "},
        {"--frobnicate " + dir, "unrecognized arguments: --frobnicate"},
        {dir + "/none", dir + "/none: no such build directory"},
        {dir, dir + "/tools/spinlab-render: not built"},
        {dir + "/half", dir + "/half/tools/bench/spinlab-bench: not built"},
    };
    // Each run's redirection truncates both files, so no case sees the output of the one before.
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    for (const auto& c : cases) {
        // The arguments go in unquoted for the shell to split: "--cpu -1 " + dir becomes three
        // words.
        const int status = std::system(("python3 " SPINLAB_SOURCE_DIR "/tools/bench_table.py " +
                                        c.args + " >" + out + " 2>" + err)
                                           .c_str());
        const std::string said = slurp(err);
        // std::system gives a wait status, not the exit code; a run ended by a signal counts as -1
        // and fails here.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << c.args << ": " << said;
        // rfind from position 0 can match only at the start, so the text after the prefix, such as
        // the machine's core list, stays free.
        EXPECT_EQ(said.rfind("bench_table.py: " + c.err, 0), 0u) << c.args << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.args << ": " << said;
        EXPECT_TRUE(slurp(out).empty()) << c.args;
    }
    // The loop's checks are EXPECTs, which do not return, so a failed case still gets here.
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
