// The browser shell: the same start-up, loop and keys, drawn into a canvas
// whose backing store is the picture's size (800 x 450 to start with; the
// page's size choice changes it, between frames). One frame per animation frame, none while the
// page is stopped or hidden, its drawing threads then asleep; the key-downs on
// the canvas and the page's buttons, which press the same keys, are queued and worked off one per
// frame, like the window messages of the native loops. Everything the visitor reads (status line,
// notices, messages) is written by the page's script in app/web/shell.html through the hooks called
// here.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/keys_web.h"
#include "app/model_file.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "model/model.h"
#include "state/pixels.h"
#include "state/state.h"

namespace {

// The canvas wants bytes red, green, blue, alpha; the ColorBuffer holds
// blue, green, red and a fourth byte that is never presented. Sized with
// the picture.
std::unique_ptr<uint32_t[]> CanvasPixels;

// The largest side the page gives a picture: at 4096 x 4096 its colour,
// depth and canvas buffers take 192 MiB of the module's memory (which may
// grow to 2 GiB) and the canvas's image 64 MiB more, within what browsers
// allow a canvas.
constexpr int PAGE_MAX_PICTURE_SIDE = 4096;

constexpr int KEY_QUEUE_SIZE = 64;  // a burst beyond this is dropped
AppKey keyQueue[KEY_QUEUE_SIZE];
int keyQueueHead, keyQueueCount;

// Threads the page draws with, where it has them. The workers sleep between
// animation frames, and waking them costs more the more there are: in
// Chromium on 15 cores, 4 threads drew modes 0, 3 and 7 in 1.0, 2.6 and
// 3.0 ms a frame against 2.1, 5.6 and 8.5 on one; 8 threads in 1.4, 2.4 and
// 2.7; 15 threads in 3.2, 3.2 and 3.0.
constexpr int PAGE_THREADS = 4;

// The status line's frame time and rate are means over this long.
constexpr double STATUS_PERIOD_MS = 500;

// What the canvas shows, for the page test: the settings of the last frame drawn.
uint32_t shownFrame;
RenderMode shownMode;
float shownZoom;
bool running = true;
// The page is hidden (another tab, a minimised window): no frames are drawn
// until it shows again, stopped or not.
bool hidden = false;
// The animation frame asked for (0: none). One is asked for after each
// frame while the page runs and shows; stopping or hiding takes it back.
long pendingFrame = 0;

// Time spent in renderFrame since the status line was last written.
double periodStartMs;
double periodRenderMs;
int periodFrames;
double lastMeanMs;

// The canvas's backing store follows the picture, so the picture is drawn
// at its own size, never scaled into a store of another.
EM_JS(void, presentCanvas, (const uint32_t* rgba, int width, int height), {
    const canvas = Module['canvas'];
    if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
    }
    const old = Module['spinlabImage'];
    if (!old || old.width != width || old.height != height) {
        Module['spinlabContext'] = canvas.getContext('2d');
        Module['spinlabImage'] = Module['spinlabContext'].createImageData(width, height);
    }
    const image = Module['spinlabImage'];
    image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    Module['spinlabContext'].putImageData(image, 0, 0);
});

// The page's hooks (Module.spinlabPage in shell.html).
EM_JS(void, pageReady, (), { Module['spinlabPage']['ready'](); });
EM_JS(void, pageRunning, (int isRunning, uint32_t frame),
      { Module['spinlabPage']['running'](isRunning != 0, frame); });
EM_JS(void, pageStatus, (const char* text),
      { Module['spinlabPage']['status'](UTF8ToString(text)); });
EM_JS(void, pageModelChecked, (const char* problem, int vertices, int faces),
      { Module['spinlabPage']['modelChecked'](UTF8ToString(problem), vertices, faces); });
// The bytes of the file the page has read, into the shell's buffer.
EM_JS(void, pageCopyModel, (uint8_t * to),
      { HEAPU8.set(Module['spinlabPage']['modelBytes'], to); });
// Its name, which says its format, into a buffer of that size.
EM_JS(void, pageCopyModelName, (char* to, int size),
      { stringToUTF8(Module['spinlabPage']['modelName'], to, size); });

void copyToCanvas() {
    const size_t pixels = picturePixels();
    for (size_t i = 0; i < pixels; ++i) CanvasPixels[i] = pixelToRgba(ColorBuffer[i]);
    presentCanvas(CanvasPixels.get(), Picture.width, Picture.height);
}

void drawFrame() {
    const double start = emscripten_get_now();
    renderFrame();
    periodRenderMs += emscripten_get_now() - start;
    ++periodFrames;
    shownFrame = renderState.frameCounter;
    shownMode = renderState.renderMode;
    shownZoom = renderState.zoom;
    copyToCanvas();
}

void startStatusPeriod(double now) {
    periodStartMs = now;
    periodRenderMs = 0;
    periodFrames = 0;
}

// The rate only while the loop runs: a stopped page draws no frames.
void writeStatus(double now, bool withRate) {
    if (periodFrames > 0) lastMeanMs = periodRenderMs / periodFrames;
    const double elapsedMs = now - periodStartMs;
    const double fps = withRate && elapsedMs > 0 ? periodFrames * 1000.0 / elapsedMs : 0;
    char line[192];
    const int n = formatStatusLine(line, sizeof line, shownMode, shownZoom, lastMeanMs, fps);
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        const int threads = frameThreads();
        std::snprintf(line + n, sizeof line - n, " - %d thread%s - %dx%d", threads,
                      threads == 1 ? "" : "s", Picture.width, Picture.height);
    }
    pageStatus(line);
    startStatusPeriod(now);
}

void queueKey(AppKey key) {
    if (key == AppKey::Other || keyQueueCount == KEY_QUEUE_SIZE) return;
    keyQueue[(keyQueueHead + keyQueueCount) % KEY_QUEUE_SIZE] = key;
    ++keyQueueCount;
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    // Stopped, the canvas takes no keys: Tab moves on, as everywhere else.
    if (!running) return EM_FALSE;
    // With Ctrl, Alt or Meta a key is the browser's shortcut.
    if (event->ctrlKey || event->altKey || event->metaKey) return EM_FALSE;
    const AppKey key =
        webKey(static_cast<uint32_t>(event->keyCode), static_cast<uint32_t>(event->location));
    if (key == AppKey::Other) return EM_FALSE;  // the browser keeps its own keys
    // Tab is new lights; Shift+Tab is the keyboard's way out of the canvas.
    if (key == AppKey::Tab && event->shiftKey) return EM_FALSE;
    queueKey(key);
    return EM_TRUE;  // no scrolling on Space, no focus change on Tab
}

EM_BOOL onAnimationFrame(double, void*);

void askForFrame() {
    pendingFrame = emscripten_request_animation_frame(onAnimationFrame, nullptr);
}

// Nothing to draw until the page starts or shows again: the drawing threads
// sleep now.
void stopLoop() {
    if (pendingFrame != 0) emscripten_cancel_animation_frame(pendingFrame);
    pendingFrame = 0;
    restFrameThreads();
}

void startLoop() {
    if (pendingFrame != 0 || !running || hidden) return;
    startStatusPeriod(emscripten_get_now());
    askForFrame();
}

EM_BOOL onAnimationFrame(double, void*) {
    pendingFrame = 0;
    drawFrame();
    advanceFrameCounter();
    const double now = emscripten_get_now();
    if (now - periodStartMs >= STATUS_PERIOD_MS) writeStatus(now, true);
    // At most one key per frame, as in the native loops.
    if (keyQueueCount > 0) {
        const AppKey key = keyQueue[keyQueueHead];
        keyQueueHead = (keyQueueHead + 1) % KEY_QUEUE_SIZE;
        --keyQueueCount;
        if (applyKey(key) == KeyEffect::Quit) {
            // The keys behind Escape go, as they do when a native program quits.
            keyQueueCount = 0;
            running = false;
            writeStatus(now, false);
            pageRunning(0, shownFrame);
            stopLoop();  // Escape: no further animation frame
            return EM_FALSE;
        }
    }
    // The next frame is an animation frame away: the drawing threads sleep
    // now rather than spin for it, as the native viewer's paced loop does.
    restFrameThreads();
    askForFrame();
    return EM_FALSE;
}

// Hidden, the page draws nothing and its threads sleep; shown again, it
// goes on with the next frame (the status line's rate counts from there).
EM_BOOL onVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    hidden = event->hidden != 0;
    if (hidden) {
        stopLoop();
    } else {
        startLoop();
    }
    return EM_FALSE;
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
// For the page test: whether the next frame is asked for.
EMSCRIPTEN_KEEPALIVE int spinlabLooping() {
    return pendingFrame != 0 ? 1 : 0;
}

// A button: the key-down it stands for, by the key table, into the same queue.
EMSCRIPTEN_KEEPALIVE void spinlabPressKey(uint32_t keyCode, uint32_t location) {
    if (running) queueKey(webKey(keyCode, location));
}

// Starting again: the loop goes on with the frame after the last one drawn,
// in the mode and zoom it had.
EMSCRIPTEN_KEEPALIVE void spinlabStart() {
    if (running) return;
    running = true;
    pageRunning(1, shownFrame);
    startLoop();
}

EMSCRIPTEN_KEEPALIVE size_t spinlabMaxModelBytes() {
    return MAX_MODEL_BYTES;
}

EMSCRIPTEN_KEEPALIVE int spinlabMaxPictureSide() {
    return PAGE_MAX_PICTURE_SIDE;
}

// The page's size choice, called between animation frames: 1 when the
// picture is now width x height, 0 when the size is refused (outside
// MIN_PICTURE_SIDE..PAGE_MAX_PICTURE_SIDE, or no memory for it), the
// picture then kept as it was. A stopped page draws its frame again at once,
// at the new size.
EMSCRIPTEN_KEEPALIVE int spinlabSetPictureSize(int width, int height) {
    if (width < MIN_PICTURE_SIDE || height < MIN_PICTURE_SIDE || width > PAGE_MAX_PICTURE_SIDE ||
        height > PAGE_MAX_PICTURE_SIDE) {
        return 0;
    }
    if (width == Picture.width && height == Picture.height) return 1;
    std::unique_ptr<uint32_t[]> canvas(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
    if (!canvas || !setPictureSize(width, height)) return 0;
    fitModelToPicture();
    CanvasPixels = std::move(canvas);
    if (!running) {
        const uint32_t next = renderState.frameCounter;
        renderState.frameCounter = shownFrame;
        drawFrame();
        renderState.frameCounter = next;
        writeStatus(emscripten_get_now(), false);
    }
    return 1;
}

// A model file the page has read (its modelBytes and modelName), checked as
// the render tool's --model checks it and fitted to the picture. A bad
// one is reported and the current model stays; a good one replaces it, and a
// stopped page draws it at once. A file past the limit comes unread, with
// its size alone (in a double: a file may be larger than 4 GiB).
EMSCRIPTEN_KEEPALIVE void spinlabOpenModel(double size) {
    std::string problem;
    if (size > double(MAX_MODEL_BYTES)) {
        problem = modelFileTooLargeText(uint64_t(size));
    } else if (void* room = std::malloc(size > 0 ? size_t(size) : 1); !room) {
        // Without exceptions a failed vector would end the page: the room is
        // asked for first, and freed for the vector to take.
        problem = "no memory to read it into";
    } else {
        std::free(room);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        char name[256];
        pageCopyModel(bytes.data());
        pageCopyModelName(name, sizeof name);
        // A file the page opens has no folder to read a glTF file's buffers from.
        problem = openModelBytes(name, bytes, true, false);
    }
    if (problem.empty() && !running) {
        // Redraw the frame on the canvas; the loop resumes with the one after it.
        const uint32_t next = renderState.frameCounter;
        renderState.frameCounter = shownFrame;
        drawFrame();
        renderState.frameCounter = next;
    }
    pageModelChecked(problem.c_str(), renderState.vertexCount, renderState.faceCount);
}
}

int main() {
    CanvasPixels.reset(new uint32_t[picturePixels()]);
    buildScene();
    setFrameThreads(std::min(PAGE_THREADS, usableCpus()));
    emscripten_set_keydown_callback("#canvas", nullptr, EM_FALSE, onKeyDown);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibilityChange);
    EmscriptenVisibilityChangeEvent visibility{};
    hidden = emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
             visibility.hidden;
    pageReady();
    startLoop();
    return 0;
}
