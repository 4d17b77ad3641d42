// The frame drawn in bands on several threads is the one-thread frame, bit
// for bit, whatever the thread count and band height: every mode, zooms far
// in and out, the stored lights and a Tab seed.
#include "frame/banded_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/keys.h"
#include "frame/frame.h"
#include "frame/frame_hooks.h"
#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "lighting/lighting.h"
#include "state/state.h"
#include "tools/common/fnv1a.h"

namespace {

struct Setting {
    int tabSeed;  // -1: the stored lights
    const char* zoomKeys;
    uint32_t frame;
};

const Setting SETTINGS[] = {
    {-1, "", 0},
    {-1, "", 77},
    {-1, "++++++++++", 200},
    {-1, "----------", 133},
    {-1, "++++++++++++++++++++++++++++++", 190},
    {4242, "", 45},
    {4242, "+++++", 250},
};

struct Hashes {
    uint64_t color, depth;
    bool operator==(const Hashes&) const = default;
};

Hashes buffers() {
    const Fnv1a64Pair hash = fnv1a64Pair(ColorBuffer, DepthBuffer, pictureBytes());
    return {hash.a, hash.b};
}

struct PictureDims {
    int32_t width, height;
    bool operator<(const PictureDims& o) const {
        return width != o.width ? width < o.width : height < o.height;
    }
};

// Renders every mode in every setting with `render`, in one fixed order.
template <class Render>
std::vector<Hashes> renderAll(Render&& render) {
    std::vector<Hashes> out;
    for (const Setting& s : SETTINGS) {
        buildScene();
        if (s.tabSeed >= 0) applyKeyWithSeed(AppKey::Tab, static_cast<uint16_t>(s.tabSeed));
        for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
            resetRenderSettings();
            for (const char* k = s.zoomKeys; *k; ++k) {
                applyKeyWithSeed(*k == '+' ? AppKey::KeypadPlus : AppKey::KeypadMinus, 0);
            }
            renderState.renderMode = mode;
            renderState.frameCounter = s.frame;
            render();
            out.push_back(buffers());
        }
    }
    resetRenderSettings();
    return out;
}

// The one-thread frames of every setting at a size, made once.
const std::vector<Hashes>& wholeFrames(PictureDims size) {
    static std::map<PictureDims, std::vector<Hashes>> made;
    auto found = made.find(size);
    if (found == made.end()) {
        setFrameThreads(1);
        found = made.emplace(size, renderAll([] { renderWholeFrame(); })).first;
    }
    return found->second;
}

struct Config {
    int threads, bandRows;
    PictureDims size = {SCREEN_WIDTH, SCREEN_HEIGHT};
    FrameChoicesForTests choices = {};
};

class BandedFrame : public testing::TestWithParam<Config> {};

TEST_P(BandedFrame, EqualsTheOneThreadFrame) {
    const Config c = GetParam();
    if (c.threads > 1 && !frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    ASSERT_TRUE(setPictureSize(c.size.width, c.size.height));
    const std::vector<Hashes>& whole = wholeFrames(c.size);
    ASSERT_EQ(setFrameThreads(c.threads), c.threads);
    setFrameBandRows(c.bandRows);
    chooseForTests(c.choices);
    size_t tall = 0;
    const std::vector<Hashes> banded = renderAll([&] {
        renderFrame();
        tall += tallFacesLastFrame();
    });
    for (size_t i = 0; i < whole.size(); ++i) {
        const Setting& s = SETTINGS[i / MODE_COUNT];
        EXPECT_TRUE(banded[i] == whole[i])
            << c.threads << " threads, " << c.bandRows << "-row bands: mode " << i % MODE_COUNT
            << ", frame " << s.frame << ", zoom keys '" << s.zoomKeys << "', tab " << s.tabSeed;
    }
    // Bins too small for the faces: the tall faces were drawn, not lost.
    if (c.choices.binEntries > 0) {
        EXPECT_GT(tall, 0u);
    }
    chooseForTests({});
    setFrameBandRows(0);
    setFrameThreads(1);
    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
}

std::string configName(const testing::TestParamInfo<Config>& info) {
    const Config& c = info.param;
    std::string name = std::to_string(c.threads) + "threads" + std::to_string(c.bandRows) + "rows";
    if (c.size.width != SCREEN_WIDTH || c.size.height != SCREEN_HEIGHT) {
        name += std::to_string(c.size.width) + "x" + std::to_string(c.size.height);
    }
    const FrameChoicesForTests& f = c.choices;
    if (f.groupRows > 0) name += std::to_string(f.groupRows) + "rowGroups";
    if (f.carriedFaces >= 0) name += std::to_string(f.carriedFaces) + "carried";
    if (f.binEntries > 0) name += std::to_string(f.binEntries) + "binEntries";
    if (f.oneThreadGroups == 1) name += "inGroups";
    return name;
}

// Any thread count and band height: one thread through the banded path,
// one-row bands, one band for the whole screen (so that all threads but one
// own no rows), more threads than cores, and the most threads there can be.
INSTANTIATE_TEST_SUITE_P(ThreadsAndBands, BandedFrame,
                         testing::Values(Config{1, 1}, Config{2, 8}, Config{3, 1}, Config{8, 16},
                                         Config{8, 29}, Config{5, SCREEN_HEIGHT}, Config{16, 3},
                                         Config{MAX_FRAME_THREADS, 1}),
                         configName);

// Other pictures: large ones, an odd one, one with fewer rows than threads,
// and a tall one in odd bands.
INSTANTIATE_TEST_SUITE_P(Sizes, BandedFrame,
                         testing::Values(Config{8, 1, {1920, 1080}}, Config{3, 1, {333, 201}},
                                         Config{16, 1, {16, 16}}, Config{5, 7, {90, 1600}},
                                         Config{8, 1, {3840, 2160}}),
                         configName);

// Band groups of any height, faces kept set up from group to group or set up
// again in each (none kept; only the two scratch set-ups, which a face
// that draws nothing hands back; a few), bins too small for the faces (every
// face past two groups is a tall face, which every group checks), and the
// one-thread frame drawn in groups, at the design's size and others.
INSTANTIATE_TEST_SUITE_P(
    Groups, BandedFrame,
    testing::Values(
        Config{1, 1, {SCREEN_WIDTH, SCREEN_HEIGHT}, {.oneThreadGroups = 1}},
        Config{1, 1, {333, 201}, {.groupRows = 5, .oneThreadGroups = 1}},
        Config{4, 1, {SCREEN_WIDTH, SCREEN_HEIGHT}, {.groupRows = 1}},
        Config{8, 3, {SCREEN_WIDTH, SCREEN_HEIGHT}, {.groupRows = 7, .carriedFaces = 0}},
        Config{3, 1, {SCREEN_WIDTH, SCREEN_HEIGHT}, {.groupRows = 4, .carriedFaces = 3}},
        Config{5, 2, {90, 1600}, {.groupRows = 64, .carriedFaces = 1}},
        Config{6, 1, {SCREEN_WIDTH, SCREEN_HEIGHT}, {.groupRows = 6, .binEntries = 1}},
        Config{1, 1, {333, 201}, {.groupRows = 3, .binEntries = 1, .oneThreadGroups = 1}}),
    configName);

// Nothing of the previous frame survives in any band, whatever was there.
TEST(BandedFrameClear, ClearsEveryBandBeforeDrawing) {
    buildScene();
    setFrameThreads(frameThreadsAvailable() ? 4 : 1);
    setFrameBandRows(7);
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        ColorBuffer[i] = 0xDEADBEEFu;
        DepthBuffer[i] = INT32_MIN;
    }
    renderState.renderMode = MODE_WIREFRAME;
    renderBandedFrame();
    const Hashes banded = buffers();
    setFrameThreads(1);
    renderWholeFrame();
    EXPECT_TRUE(banded == buffers());
    setFrameBandRows(0);
    resetRenderSettings();
}

// A shell may draw on fewer of the started threads from one frame to the
// next (the paced viewer does): every count, switched between any two
// frames, up and down, draws the one-thread frame.
TEST(BandedFrameThreadsInUse, SwitchingTheCountBetweenFramesKeepsTheOneThreadFrame) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    buildScene();
    ASSERT_EQ(setFrameThreads(8), 8);
    const int counts[] = {8, 3, 1, 5, 2, 8, 1, 4, 7, 6, 2, 8};
    int frame = 0;
    for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
        renderState.renderMode = mode;
        for (const int count : counts) {
            renderState.frameCounter = static_cast<uint32_t>(frame);
            frame += 23;
            renderWholeFrame();
            const Hashes whole = buffers();
            ASSERT_EQ(useFrameThreads(count), count);
            ASSERT_EQ(frameThreadsInUse(), count);
            renderFrame();
            EXPECT_TRUE(buffers() == whole)
                << count << " of 8 threads: mode " << mode << ", frame " << frame - 23;
        }
    }
    EXPECT_EQ(frameThreads(), 8) << "no thread started or stopped";
    setFrameThreads(1);
    resetRenderSettings();
}

}  // namespace
