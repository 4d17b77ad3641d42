// Every mode across zooms far in and far out, with the stored lights and a
// Tab seed, drawn on one thread and in bands on several. Under the
// sanitizers this proves that no write leaves the buffers and no read leaves
// a map on either path; in any build it checks that colour is never written
// without depth, and that the banded frame is the one-thread frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/keys.h"
#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "lighting/lighting.h"
#include "state/state.h"

namespace {

void expectColorOnlyWhereDepthWasWritten(const char* what) {
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        if (DepthBuffer[i] == DEPTH_CLEAR) {
            ASSERT_EQ(ColorBuffer[i], 0u) << what << " pixel " << i;
        } else {
            ASSERT_LT(DepthBuffer[i], DEPTH_CLEAR) << what << " pixel " << i;
        }
    }
}

uint32_t wholeColor[PIXEL_COUNT];
int32_t wholeDepth[PIXEL_COUNT];

// One test per mode, so that the test runner spreads them over the cores.
class Sweep : public testing::TestWithParam<RenderMode> {};

TEST_P(Sweep, ExtremeZoomsStayInsideBuffersAndMapsOnOneThreadAndInBands) {
    const RenderMode mode = GetParam();
    // The banded path on one thread where the build has no others.
    setFrameThreads(frameThreadsAvailable() ? 4 : 1);
    setFrameBandRows(5);
    for (const int tabSeed : {-1, 31337}) {
        buildScene();
        if (tabSeed >= 0) rebuildLights(static_cast<uint16_t>(tabSeed));
        for (const float factor : {ZOOM_IN_FACTOR, ZOOM_OUT_FACTOR}) {
            float zoom = INITIAL_ZOOM;
            for (int presses = 0; presses <= 40; ++presses) {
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
                std::memcpy(wholeColor, ColorBuffer, pictureBytes());
                std::memcpy(wholeDepth, DepthBuffer, pictureBytes());
                renderBandedFrame();
                ASSERT_EQ(std::memcmp(wholeColor, ColorBuffer, pictureBytes()), 0)
                    << what << ", banded colour";
                ASSERT_EQ(std::memcmp(wholeDepth, DepthBuffer, pictureBytes()), 0)
                    << what << ", banded depth";
                zoom *= factor;
            }
        }
    }
    setFrameBandRows(0);
    setFrameThreads(1);
    resetRenderSettings();
}

INSTANTIATE_TEST_SUITE_P(Modes, Sweep, testing::Range(RenderMode{0}, RenderMode{MODE_COUNT}),
                         [](const testing::TestParamInfo<RenderMode>& info) {
                             return "mode" + std::to_string(info.param);
                         });

}  // namespace
