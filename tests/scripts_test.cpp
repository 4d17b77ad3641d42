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

// Reads the whole file in binary mode, so newlines are counted as written. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BenchTableScript, BadArgumentsGiveOneLineAndExitCode2) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly starts no processes";
#endif
    // mkdtemp overwrites the six X's in place, so this has to be a writable array; dir is copied
    // from it only afterwards.
    char templ[] = "/tmp/spinlab-scripts-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    // A build folder with the render tool but no benchmarks.
    ASSERT_EQ(
        std::system(("mkdir -p " + dir + "/half/tools && printf '#!/bin/sh\\n' >" + dir +
                     "/half/tools/spinlab-render && chmod +x " + dir + "/half/tools/spinlab-render")
                        .c_str()),
        0);
    // One with the model generator but no peer benchmark: built without OSMesa.
    ASSERT_EQ(std::system(("mkdir -p " + dir + "/peerless/tools && printf '#!/bin/sh\\n' >" + dir +
                           "/peerless/tools/spinlab-gen-model && chmod +x " + dir +
                           "/peerless/tools/spinlab-gen-model")
                              .c_str()),
              0);
    // Each case gets past the checks before the one it names. Plain dir has no tools, so the
    // render tool is reported; half has that stub, so the complaint moves on to spinlab-bench.
    // With --peer, half stops at spinlab-gen-model, and peerless gets one step further. The option
    // cases also pass dir, which lacks every tool, so they hold only while options are checked
    // before tools.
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
        {"--peer --sizes " + dir, "--sizes and --peer: give one of them"},
        {"--peer --step 0 " + dir, "--step 0: expected a whole number from 1 to 256"},
        {"--peer --step 257 " + dir, "--step 257: expected a whole number from 1 to 256"},
        {"--peer --cores 3-99999 " + dir, "--cores 3-99999: no core "},
        {"--peer --cores 2-x " + dir, "--cores 2-x: expected a list of cores like 6-13 or 0,2,4-7"},
        {"--peer --cores 5-3 " + dir, "--cores 5-3: 5-3 is no range (its first core is higher)"},
        {"--peer --cores= " + dir, "--cores : expected a list of cores like 6-13 or 0,2,4-7"},
        {"--peer " + dir + "/half", dir + "/half/tools/spinlab-gen-model: not built"},
        {"--peer " + dir + "/peerless",
         dir + "/peerless/tools/bench/spinlab-peer-bench: not built (it needs OSMesa, Debian's "
               "libosmesa6-dev"},
    };
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    for (const auto& c : cases) {
        // Both redirections truncate their files, so each case reads only its own output.
        const int status = std::system(("python3 " SPINLAB_SOURCE_DIR "/tools/bench_table.py " +
                                        c.args + " >" + out + " 2>" + err)
                                           .c_str());
        const std::string said = slurp(err);
        // std::system returns a wait status, not the exit code: exit code 2 has to be unpacked
        // with WEXITSTATUS. A shell that did not exit normally counts as -1 and fails.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << c.args << ": " << said;
        // rfind with position 0 matches only at the start. Expected texts can therefore stop
        // early, as at "(cores ", where the rest depends on the machine.
        EXPECT_EQ(said.rfind("bench_table.py: " + c.err, 0), 0u) << c.args << ": " << said;
        // Exactly one newline: a traceback has more, and an unterminated message has none.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.args << ": " << said;
        EXPECT_TRUE(slurp(out).empty()) << c.args;
    }
    // The loop uses only EXPECT checks, so a failed case still lets the others run and reaches
    // this removal.
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
