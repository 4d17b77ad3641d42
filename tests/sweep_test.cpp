// Every mode across zooms far in and far out, with the stored lights and a
// Tab seed, drawn on one thread and in runs on several, in the design's
// picture and in a tiny, an odd and a tall one. Under the sanitizers this
// proves that no write leaves the buffers and no read leaves a map on either
// path; in any build it checks that colour is never written without depth,
// and that the threaded frame is the one-thread frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "app/keys.h"
#include "frame/banded_frame.h"
#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "lighting/lighting.h"
#include "state/state.h"

namespace {

void expectColorOnlyWhereDepthWasWritten(const char* what) {
    for (size_t i = 0; i < picturePixels(); ++i) {
        if (DepthBuffer[i] == DEPTH_CLEAR) {
            ASSERT_EQ(ColorBuffer[i], 0u) << what << " pixel " << i;
        } else {
            ASSERT_LT(DepthBuffer[i], DEPTH_CLEAR) << what << " pixel " << i;
        }
    }
}

struct Size {
    int32_t width, height;
    int pressStep;  // every press at the design's size, fewer at the others
};

// One test per mode and size, so that the test runner spreads them over the
// cores.
class Sweep : public testing::TestWithParam<std::tuple<RenderMode, Size>> {};

TEST_P(Sweep, ExtremeZoomsStayInsideBuffersAndMapsOnOneThreadAndInBands) {
    const RenderMode mode = std::get<0>(GetParam());
    const Size size = std::get<1>(GetParam());
    ASSERT_TRUE(setPictureSize(size.width, size.height));
    std::vector<uint32_t> wholeColor(picturePixels());
    std::vector<int32_t> wholeDepth(picturePixels());
    // The banded path on one thread where the build has no others.
    setFrameThreads(frameThreadsAvailable() ? 4 : 1);
    setFrameBandRows(5);
    for (const int tabSeed : {-1, 31337}) {
        buildScene();
        if (tabSeed >= 0) rebuildLights(static_cast<uint16_t>(tabSeed));
        for (const float factor : {ZOOM_IN_FACTOR, ZOOM_OUT_FACTOR}) {
            float zoom = INITIAL_ZOOM;
            for (int presses = 0; presses <= 40; presses += size.pressStep) {
                // A few frames per setting, spread over the turn.
                const uint32_t frame = static_cast<uint32_t>((presses * 37 + mode * 11) & 255);
                renderState.renderMode = mode;
                renderState.zoom = zoom;
                renderState.frameCounter = frame;
                char what[96];
                std::snprintf(what, sizeof what, "mode %d zoom %g frame %u tab %d", mode, zoom,
                              frame, tabSeed);
                renderWholeFrame();
                expectColorOnlyWhereDepthWasWritten(what);
                std::memcpy(wholeColor.data(), ColorBuffer, pictureBytes());
                std::memcpy(wholeDepth.data(), DepthBuffer, pictureBytes());
                renderBandedFrame();
                ASSERT_EQ(std::memcmp(wholeColor.data(), ColorBuffer, pictureBytes()), 0)
                    << what << ", banded colour";
                ASSERT_EQ(std::memcmp(wholeDepth.data(), DepthBuffer, pictureBytes()), 0)
                    << what << ", banded depth";
                for (int k = 0; k < size.pressStep; ++k) zoom *= factor;
            }
        }
    }
    setFrameBandRows(0);
    setFrameThreads(1);
    resetRenderSettings();
    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
}

INSTANTIATE_TEST_SUITE_P(Modes, Sweep,
                         testing::Combine(testing::Range(RenderMode{0}, RenderMode{MODE_COUNT}),
                                          testing::Values(Size{SCREEN_WIDTH, SCREEN_HEIGHT, 1},
                                                          Size{16, 16, 4}, Size{333, 201, 4},
                                                          Size{90, 1600, 4})),
                         [](const testing::TestParamInfo<std::tuple<RenderMode, Size>>& info) {
                             const Size size = std::get<1>(info.param);
                             return "mode" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(size.width) + "x" + std::to_string(size.height);
                         });

}  // namespace
