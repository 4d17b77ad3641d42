// Every mode across zooms far in and far out, with the stored lights and a
// Tab seed. Under the sanitizers this proves that no write leaves the buffers
// and no read leaves a map; in any build it checks that colour is never
// written without depth.
#include <gtest/gtest.h>

#include "app/keys.h"
#include "frame/frame.h"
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

TEST(Sweep, AllModesAtExtremeZoomsStayInsideBuffersAndMaps) {
    for (const int tabSeed : {-1, 31337}) {
        buildScene();
        if (tabSeed >= 0) rebuildLights(static_cast<uint16_t>(tabSeed));
        for (const float factor : {ZOOM_IN_FACTOR, ZOOM_OUT_FACTOR}) {
            float zoom = INITIAL_ZOOM;
            for (int presses = 0; presses <= 40; ++presses) {
                for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
                    // A few frames per setting, spread over the turn.
                    const uint32_t frame = static_cast<uint32_t>((presses * 37 + mode * 11) & 255);
                    renderState.renderMode = mode;
                    renderState.zoom = zoom;
                    renderState.frameCounter = frame;
                    renderFrame();
                    char what[96];
                    std::snprintf(what, sizeof what, "mode %d zoom %g frame %u tab %d", mode, zoom,
                                  frame, tabSeed);
                    expectColorOnlyWhereDepthWasWritten(what);
                }
                zoom *= factor;
            }
        }
    }
    resetRenderSettings();
}

}  // namespace
