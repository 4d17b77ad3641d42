// The native shell: the same window, main loop and keys, on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/keys_sdl.h"
#include "app/model_file.h"
#include "app/options.h"
#include "app/pacing.h"
#include "app/shell.h"
#include "app/thread_pacing.h"
#include "frame/frame.h"
#include "state/state.h"

static_assert(sdlKey(SDLK_UP) == AppKey::Up && sdlKey(SDLK_SPACE) == AppKey::Space &&
                  sdlKey(SDLK_TAB) == AppKey::Tab && sdlKey(SDLK_KP_PLUS) == AppKey::KeypadPlus &&
                  sdlKey(SDLK_KP_MINUS) == AppKey::KeypadMinus &&
                  sdlKey(SDLK_ESCAPE) == AppKey::Escape,
              "the key table matches SDL's key symbols");
static_assert(sdlKey(SDLK_PLUS) == AppKey::KeypadPlus &&
                  sdlKey(SDLK_EQUALS) == AppKey::KeypadPlus &&
                  sdlKey(SDLK_MINUS) == AppKey::KeypadMinus,
              "the main keyboard's plus and minus zoom like the keypad's");

namespace {

const char* const PROGRAM = SPINLAB_PROGRAM_NAME;

// The title's status line is refreshed this often: often enough to follow a
// key press, rarely enough that the window manager is not kept busy.
constexpr double TITLE_INTERVAL_SECONDS = 0.5;

// A dropped file's fault stays in the title this long before the status
// line comes back.
constexpr double TITLE_MESSAGE_SECONDS = 4.0;

// --fps: the most frames a second; the display's rate when not given.
constexpr int MAX_FPS = 1000;
constexpr int FPS_OF_THE_DISPLAY = -1;
constexpr int UNPACED = 0;

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* frameTexture;

struct ViewerOptions {
    SceneOptions scene;
    int fps = FPS_OF_THE_DISPLAY;  // UNPACED: the design's loop
    std::string file;              // the model file given as the argument
};

OptionRow fpsRow(ViewerOptions& o) {
    return wholeNumberRow("--fps", "N",
                          "at most N frames a second, {range} (default: the display's rate,\n"
                          "by its vertical blank, or a timer where presents do not wait),\n"
                          "on as few of the threads as keep up unless --threads is given;\n"
                          "0 draws without pause on every thread, sleeping 1 ms a frame",
                          UNPACED, MAX_FPS, [&o](long n) { o.fps = static_cast<int>(n); });
}

// FILE: what the desktop's "open with" and a file manager give. One only.
PositionalArgument fileArgument(ViewerOptions& o) {
    return {"FILE", [&o](const char* word) -> OptionError {
                if (!*word) return "empty file name";
                if (!o.file.empty()) return "one model file only (" + o.file + " is given)";
                o.file = word;
                return {};
            }};
}

// The command line: the render tool's meanings of the shared rows, plus
// --fps, --help, --version and the model file. Nothing here needs a display.
ViewerOptions parseViewerOptions(int argc, char** argv) {
    ViewerOptions options;
    OptionTable table = sceneOptionRows(options.scene);
    table.push_back(fpsRow(options));
    table.push_back(printRow(PROGRAM, "--help", "this text", [&table] {
        return std::string("usage: ") + PROGRAM +
               " [options] [FILE]\n"
               "Shows the turning torus knot in a window or, given FILE, that model file\n"
               "fitted, as a file dropped on the window is (--model FILE --fit; '-' is\n"
               "standard input). Keys: Space next mode, Tab new lights, + and - zoom (the\n"
               "main keyboard's or the keypad's), Esc quits.\n\n" +
               formatOptionHelp(table);
    }));
    table.push_back(
        printRow(PROGRAM, "--version", "the version and the renderer's instruction set", [] {
            char line[128];
            formatVersionLine(line, sizeof line, PROGRAM);
            return std::string(line) + "\n";
        }));
    const PositionalArgument file = fileArgument(options);
    parseCommandLine(PROGRAM, table, argc, argv, &file);
    // The file opens as a dropped one does: read like --model, fitted.
    if (!options.file.empty()) {
        if (!options.scene.model.empty())
            usageError(PROGRAM, options.file, "give either FILE or --model, not both");
        options.scene.model = options.file;
        options.scene.fit = true;
    }
    return options;
}

// The mean time of renderFrame, and the frames a second, over the frames
// since the title was last set.
struct FrameTimer {
    Uint64 intervalStart = SDL_GetPerformanceCounter();
    Uint64 renderTicks = 0;
    int frames = 0;
};

// Until then the title shows a message instead of the status line.
Uint64 titleMessageUntil;

void showStatusWhenDue(FrameTimer& timer, Uint64 now) {
    if (now < titleMessageUntil) return;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double elapsed = static_cast<double>(now - timer.intervalStart) / frequency;
    if (timer.frames == 0 || elapsed < TITLE_INTERVAL_SECONDS) return;
    char title[160];
    formatStatusLine(title, sizeof title, renderState.renderMode, renderState.zoom,
                     1000.0 * static_cast<double>(timer.renderTicks) / frequency / timer.frames,
                     timer.frames / elapsed);
    SDL_SetWindowTitle(window, title);
    timer = {now, 0, 0};
}

// A file dropped on the window, read like --model and fitted to the
// picture. A bad file leaves the model that is drawn; its one-line error goes
// to standard error and, for a few seconds, to the title.
void openDroppedModel(const char* path) {
    std::vector<uint8_t> bytes;
    std::string why = readModelFile(path, bytes);
    if (why.empty()) {
        why = openModelBytes(path, bytes, true);
        if (!why.empty()) why = std::string(path) + ": " + why;
    }
    if (why.empty()) return;
    std::fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
    SDL_SetWindowTitle(window, (std::string(WINDOW_CAPTION) + " - " + why).c_str());
    titleMessageUntil = SDL_GetPerformanceCounter() +
                        static_cast<Uint64>(TITLE_MESSAGE_SECONDS *
                                            static_cast<double>(SDL_GetPerformanceFrequency()));
}

// The display's refresh rate, 0 when it does not say.
double displayRefreshRate() {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}

// The renderer for the loop: paced, one that waits for the vertical blank
// where the system has it (any such renderer copies the texture 1:1 with
// nearest sampling, so exactly), else the software one; unpaced, the
// software renderer, which copies pixels exactly, like GDI, and never waits.
SDL_Renderer* createRenderer(bool paced) {
    if (paced) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_Renderer* vsynced = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC))
            return vsynced;
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// XRGB8888 in memory is B, G, R, X: the ColorBuffer's layout, fourth byte ignored.
SDL_Texture* createFrameTexture(int width, int height) {
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                             height);
}

// The picture follows the window, between frames: the drawable's size in
// pixels. A size the picture cannot take (outside the sides it may have,
// its memory or its texture refused) keeps the picture as it was, drawn
// unscaled in the top left corner.
void followWindowSize() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
    if (width == Picture.width && height == Picture.height) return;
    if (width < MIN_PICTURE_SIDE || width > MAX_PICTURE_SIDE || height < MIN_PICTURE_SIDE ||
        height > MAX_PICTURE_SIDE) {
        return;
    }
    SDL_Texture* texture = createFrameTexture(width, height);
    if (!texture) return;
    if (!setPictureSize(width, height)) {
        SDL_DestroyTexture(texture);
        return;
    }
    fitModelToPicture();
    SDL_DestroyTexture(frameTexture);
    frameTexture = texture;
}

void presentPicture() {
    SDL_UpdateTexture(frameTexture, nullptr, ColorBuffer,
                      Picture.pitch * static_cast<int>(sizeof ColorBuffer[0]));
    const SDL_Rect picture = {0, 0, Picture.width, Picture.height};
    // A window the picture does not cover is black around it.
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width != Picture.width ||
        height != Picture.height) {
        SDL_RenderClear(renderer);
    }
    SDL_RenderCopy(renderer, frameTexture, nullptr, &picture);
    SDL_RenderPresent(renderer);
}

// Seconds on the steady clock, from the first call.
double secondsNow() {
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

void sleepUntil(double seconds) {
    const double now = secondsNow();
    if (seconds > now) std::this_thread::sleep_for(std::chrono::duration<double>(seconds - now));
}

int failStartup(const char* what, const char* why) {
    std::fprintf(stderr, "%s: cannot open a window (%s): %s\n", SPINLAB_PROGRAM_NAME, what, why);
    SDL_Quit();
    return 1;
}

// Without a display SDL falls back to drivers that draw nowhere; a window
// nobody can see is a failure unless that driver was asked for by name.
bool videoDriverIsInvisible() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_getenv("SDL_VIDEODRIVER")) return false;
    return SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    exitUnlessProcessorRunsRenderer(SPINLAB_PROGRAM_NAME);
    const ViewerOptions options = parseViewerOptions(argc, argv);
    // A bad --model ends here, before any window opens.
    startSceneOrExit(PROGRAM, options.scene);
    startDrawingThreads(options.scene);

    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return failStartup("video", SDL_GetError());
    if (videoDriverIsInvisible()) return failStartup("video", "no display found");
    window = SDL_CreateWindow(WINDOW_CAPTION, 0, 0, Picture.width, Picture.height,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) return failStartup("window", SDL_GetError());
    SDL_SetWindowMinimumSize(window, MIN_PICTURE_SIDE, MIN_PICTURE_SIDE);
    SDL_SetWindowMaximumSize(window, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
    const bool paced = options.fps != UNPACED;
    renderer = createRenderer(paced);
    if (!renderer) return failStartup("renderer", SDL_GetError());
    frameTexture = createFrameTexture(Picture.width, Picture.height);
    if (!frameTexture) return failStartup("texture", SDL_GetError());
    // The window may have been given another size than asked for.
    followWindowSize();
    // The program reads keys only; text events would just queue up.
    SDL_StopTextInput();

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    FramePacer pacer(displayRefreshRate(), options.fps == FPS_OF_THE_DISPLAY ? 0 : options.fps,
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
    // Paced, the frames draw on as few threads as keep them well inside
    // the interval, unless --threads said how many.
    ThreadPacer threadPacer(frameThreads(), paced && options.scene.threads == 0);
    const double tickSeconds = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    FrameTimer timer;
    for (;;) {
        const Uint64 renderStart = SDL_GetPerformanceCounter();
        renderFrame();
        const Uint64 renderEnd = SDL_GetPerformanceCounter();
        timer.renderTicks += renderEnd - renderStart;
        ++timer.frames;
        showStatusWhenDue(timer, renderEnd);
        advanceFrameCounter();
        presentPicture();
        if (paced) {
            useFrameThreads(threadPacer.afterFrame(
                static_cast<double>(renderEnd - renderStart) * tickSeconds, pacer.period()));
            // The next frame is a display period away: the drawing threads sleep.
            restFrameThreads();
            sleepUntil(pacer.afterPresent(secondsNow()));
        } else {
            SDL_Delay(1);
        }
        // At most one event per frame, as in the Windows loop.
        SDL_Event event;
        if (!SDL_PollEvent(&event)) continue;
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            if (event.type == SDL_DROPFILE) openDroppedModel(event.drop.file);
            SDL_free(event.drop.file);
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            followWindowSize();
        // The repeat flag is ignored: auto-repeated key-downs act again.
        if (event.type == SDL_KEYDOWN && applyKey(sdlKey(event.key.keysym.sym)) == KeyEffect::Quit)
            break;
    }

    SDL_DestroyTexture(frameTexture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
