// Golden images: colour and depth hashes for fixed (mode, frame, zoom, lights)
// settings, held as data in golden/images.txt and checked in every build. A
// row whose frame is 0..255 holds whole-turn digests: FNV-1a 64 over the 256
// frames' buffers one after another, so a change to any pixel of any frame
// shows. The modes whose edge steps use the processor's reciprocal estimate
// (the mode table says which) are not in that table, and must never be
// pinned to fixed hashes where they do: its low bits differ between makers (the build parity
// test and their arithmetic tests cover them there). The builds that take
// the exact reciprocal instead (the portable ones, and x86 with
// SPINLAB_EXACT_RECIPROCAL) draw them alike everywhere, and check them
// against golden/images-exact-reciprocal.txt as well.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "frame/frame.h"
#include "frame/modes.h"
#include "isa/simd.h"
#include "state/state.h"
#include "tools/common/fnv1a.h"

namespace {

const std::string WHOLE_TURN = "0..255";

struct GoldenRow {
    int line;
    int mode;
    std::string frame;     // one frame counter, or 0..255 for the whole turn
    std::string zoomKeys;  // "-" for none
    int tabSeed;           // -1 for the stored lights
    std::string color, depth;
    int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;  // an optional last field WxH
};

std::vector<GoldenRow> readTable(const char* file) {
    std::ifstream in(std::string(SPINLAB_SOURCE_DIR) + "/tests/golden/" + file);
    std::vector<GoldenRow> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        GoldenRow row{line, 0, "", "", 0, "", ""};
        std::string tab, size;
        fields >> row.mode >> row.frame >> row.zoomKeys >> tab >> row.color >> row.depth;
        row.tabSeed = tab == "-" ? -1 : std::stoi(tab);
        if (fields >> size) {
            const size_t x = size.find('x');
            row.width = std::stoi(size.substr(0, x));
            row.height = std::stoi(size.substr(x + 1));
        }
        rows.push_back(row);
    }
    return rows;
}

// The single-frame rows, or the whole-turn rows, which take most of the time.
enum class Rows { SingleFrames, WholeTurns };

void expectRowsRenderToTheirHashes(const char* file, Rows which) {
    const std::vector<GoldenRow> rows = readTable(file);
    ASSERT_FALSE(rows.empty()) << "tests/golden/" << file << " is missing or empty";
    int builtFor = -2;
    for (const GoldenRow& row : rows) {
        if ((row.frame == WHOLE_TURN) != (which == Rows::WholeTurns)) continue;
        SCOPED_TRACE(std::string(file) + " line " + std::to_string(row.line));
        ASSERT_TRUE(setPictureSize(row.width, row.height));
        // Tab and the zoom keys act through the programs' key routine.
        resetRenderSettings();
        if (row.tabSeed != builtFor) {
            buildScene();
            if (row.tabSeed >= 0) applyKeyWithSeed(AppKey::Tab, static_cast<uint16_t>(row.tabSeed));
            builtFor = row.tabSeed;
        }
        if (row.zoomKeys != "-") {
            for (char key : row.zoomKeys)
                applyKeyWithSeed(key == '+' ? AppKey::KeypadPlus : AppKey::KeypadMinus, 0);
        }
        renderState.renderMode = static_cast<RenderMode>(row.mode);
        Fnv1a64Pair hash;  // colour in a, depth in b
        if (row.frame == WHOLE_TURN) {
            for (uint32_t frame = 0; frame < TURN_FRAMES; ++frame) {
                renderState.frameCounter = frame;
                renderFrame();
                hash = fnv1a64Pair(ColorBuffer, DepthBuffer, pictureBytes(), hash);
            }
        } else {
            renderState.frameCounter = static_cast<uint32_t>(std::stoi(row.frame));
            renderFrame();
            hash = fnv1a64Pair(ColorBuffer, DepthBuffer, pictureBytes());
        }
        EXPECT_EQ(hex64(hash.a), row.color) << "colour";
        EXPECT_EQ(hex64(hash.b), row.depth) << "depth";
    }
    resetRenderSettings();
    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
}

// The table holds on one thread and in bands on several: 2, 3 and 8
// threads, and 8 with one-row bands. The whole turns, hashed frame by frame,
// take most of the time; they run on one thread here, as a test of their own
// (the emulated lanes leave them out and compare turns with the x86 tool),
// and the build parity test compares whole turns drawn in bands with the
// one-thread frames.
struct Drawing {
    int threads, bandRows;  // bandRows 0: the default
    Rows rows;
};

class GoldenImagesDrawn : public testing::TestWithParam<Drawing> {};

TEST_P(GoldenImagesDrawn, EveryRowOfTheTableRendersToItsHashes) {
    if (GetParam().threads > 1 && !frameThreadsAvailable())
        GTEST_SKIP() << "a build without threads";
    ASSERT_EQ(setFrameThreads(GetParam().threads), GetParam().threads);
    setFrameBandRows(GetParam().bandRows);
    expectRowsRenderToTheirHashes("images.txt", GetParam().rows);
    if (RECIPROCAL_IS_EXACT) {
        expectRowsRenderToTheirHashes("images-exact-reciprocal.txt", GetParam().rows);
    }
    setFrameBandRows(0);
    setFrameThreads(1);
}

INSTANTIATE_TEST_SUITE_P(
    Threads, GoldenImagesDrawn,
    testing::Values(Drawing{1, 0, Rows::SingleFrames}, Drawing{1, 0, Rows::WholeTurns},
                    Drawing{2, 0, Rows::SingleFrames}, Drawing{3, 0, Rows::SingleFrames},
                    Drawing{8, 0, Rows::SingleFrames}, Drawing{8, 1, Rows::SingleFrames}),
    [](const testing::TestParamInfo<Drawing>& info) {
        return std::to_string(info.param.threads) + "threads" +
               (info.param.bandRows ? std::to_string(info.param.bandRows) + "rowBands" : "") +
               (info.param.rows == Rows::WholeTurns ? "WholeTurns" : "");
    });

// The modes the mode table says scale their map edge steps by the
// reciprocal estimate.
bool usesEstimate(int mode) {
    return describeMode(static_cast<RenderMode>(mode)).stepsByEstimate;
}

TEST(GoldenImages, OnlyTheExactReciprocalTablePinsTheModesOfTheEstimate) {
    for (const GoldenRow& row : readTable("images.txt")) {
        EXPECT_FALSE(usesEstimate(row.mode)) << "images.txt line " << row.line << " pins mode "
                                             << row.mode << ", whose low bits are the processor's";
    }
    for (const GoldenRow& row : readTable("images-exact-reciprocal.txt")) {
        EXPECT_TRUE(usesEstimate(row.mode))
            << "images-exact-reciprocal.txt line " << row.line << " holds mode " << row.mode
            << ", which belongs in images.txt";
    }
}

}  // namespace
