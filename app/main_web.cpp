// The browser shell: the same start-up, loop and keys, drawn into an
// 800 x 450 canvas. One frame per animation frame; the key-downs that arrive
// in between are queued and worked off one per frame, like the window
// messages of the native loops.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>

#include "app/keys.h"
#include "app/keys_web.h"
#include "frame/frame.h"
#include "state/pixels.h"
#include "state/state.h"

namespace {

// The canvas wants bytes red, green, blue, alpha; the ColorBuffer holds
// blue, green, red and a fourth byte that is never presented.
alignas(16) uint32_t CanvasPixels[PIXEL_COUNT];

constexpr int KEY_QUEUE_SIZE = 64;  // a burst beyond this is dropped
AppKey keyQueue[KEY_QUEUE_SIZE];
int keyQueueHead, keyQueueCount;

// What the canvas shows, for the page test: the settings of the last frame drawn.
uint32_t shownFrame;
RenderMode shownMode;
float shownZoom;
bool running = true;

EM_JS(void, presentCanvas, (const uint32_t* rgba, int width, int height), {
    const canvas = Module['canvas'];
    if (!Module['spinlabImage']) {
        Module['spinlabContext'] = canvas.getContext('2d');
        Module['spinlabImage'] = Module['spinlabContext'].createImageData(width, height);
    }
    const image = Module['spinlabImage'];
    image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    Module['spinlabContext'].putImageData(image, 0, 0);
});

void copyToCanvas() {
    for (int i = 0; i < PIXEL_COUNT; ++i) CanvasPixels[i] = pixelToRgba(ColorBuffer[i]);
    presentCanvas(CanvasPixels, SCREEN_WIDTH, SCREEN_HEIGHT);
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const AppKey key = webKey(static_cast<uint32_t>(event->keyCode),
                              static_cast<uint32_t>(event->location));
    if (key == AppKey::Other) return EM_FALSE;  // the browser keeps its own keys
    if (keyQueueCount < KEY_QUEUE_SIZE) {
        keyQueue[(keyQueueHead + keyQueueCount) % KEY_QUEUE_SIZE] = key;
        ++keyQueueCount;
    }
    return EM_TRUE;  // no scrolling on Space, no focus change on Tab
}

EM_BOOL onAnimationFrame(double, void*) {
    renderFrame();
    shownFrame = renderState.frameCounter;
    shownMode = renderState.renderMode;
    shownZoom = renderState.zoom;
    advanceFrameCounter();
    copyToCanvas();
    // At most one key per frame, as in the native loops.
    if (keyQueueCount > 0) {
        const AppKey key = keyQueue[keyQueueHead];
        keyQueueHead = (keyQueueHead + 1) % KEY_QUEUE_SIZE;
        --keyQueueCount;
        if (applyKey(key) == KeyEffect::Quit) {
            running = false;
            return EM_FALSE;  // Escape: no further animation frame
        }
    }
    return EM_TRUE;
}

}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE uint32_t spinlabShownFrame() {
    return shownFrame;
}
EMSCRIPTEN_KEEPALIVE uint32_t spinlabShownMode() {
    return shownMode;
}
EMSCRIPTEN_KEEPALIVE float spinlabShownZoom() {
    return shownZoom;
}
EMSCRIPTEN_KEEPALIVE int spinlabRunning() {
    return running ? 1 : 0;
}
}

int main() {
    buildScene();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, onKeyDown);
    emscripten_request_animation_frame_loop(onAnimationFrame, nullptr);
    return 0;
}
