// Golden images: colour and depth hashes for fixed (mode, frame, zoom, lights)
// settings, held as data in golden/images.txt and checked in both builds.
// Modes 3 and 6 are left out: their edge steps use the processor's reciprocal
// estimate, whose low bits differ between processor makers; the build parity
// test and their arithmetic tests cover them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "frame/frame.h"
#include "state/state.h"
#include "tools/common/fnv1a.h"

namespace {

struct GoldenRow {
    int line;
    int mode, frame;
    std::string zoomKeys;  // "-" for none
    int tabSeed;           // -1 for the stored lights
    std::string color, depth;
};

std::vector<GoldenRow> readTable() {
    std::ifstream in(std::string(SPINLAB_SOURCE_DIR) + "/tests/golden/images.txt");
    std::vector<GoldenRow> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        GoldenRow row{line, 0, 0, "", 0, "", ""};
        std::string tab;
        fields >> row.mode >> row.frame >> row.zoomKeys >> tab >> row.color >> row.depth;
        row.tabSeed = tab == "-" ? -1 : std::stoi(tab);
        rows.push_back(row);
    }
    return rows;
}

TEST(GoldenImages, EveryRowOfTheTableRendersToItsHashes) {
    const std::vector<GoldenRow> rows = readTable();
    ASSERT_FALSE(rows.empty()) << "tests/golden/images.txt is missing or empty";
    int builtFor = -2;
    for (const GoldenRow& row : rows) {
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
        renderState.frameCounter = static_cast<uint32_t>(row.frame);
        renderFrame();
        EXPECT_EQ(hex64(fnv1a64(ColorBuffer, sizeof ColorBuffer)), row.color)
            << "colour, table line " << row.line;
        EXPECT_EQ(hex64(fnv1a64(DepthBuffer, sizeof DepthBuffer)), row.depth)
            << "depth, table line " << row.line;
    }
    resetRenderSettings();
}

}  // namespace
