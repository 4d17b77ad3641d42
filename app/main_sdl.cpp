// The native shell: the same window, main loop and keys, on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/keys_sdl.h"
#include "app/model_file.h"
#include "app/options.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "state/state.h"

static_assert(sdlKey(SDLK_UP) == AppKey::Up && sdlKey(SDLK_SPACE) == AppKey::Space &&
                  sdlKey(SDLK_TAB) == AppKey::Tab && sdlKey(SDLK_KP_PLUS) == AppKey::KeypadPlus &&
                  sdlKey(SDLK_KP_MINUS) == AppKey::KeypadMinus &&
                  sdlKey(SDLK_ESCAPE) == AppKey::Escape,
              "the key table matches SDL's key symbols");
static_assert(sdlKey(SDLK_PLUS) == AppKey::Other && sdlKey(SDLK_EQUALS) == AppKey::Other &&
                  sdlKey(SDLK_MINUS) == AppKey::Other,
              "only the keypad zooms");

namespace {

const char* const PROGRAM = SPINLAB_PROGRAM_NAME;

// The title's status line is refreshed this often: often enough to follow a
// key press, rarely enough that the window manager is not kept busy.
constexpr double TITLE_INTERVAL_SECONDS = 0.5;

// A dropped file's fault stays in the title this long before the status
// line comes back.
constexpr double TITLE_MESSAGE_SECONDS = 4.0;

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* frameTexture;

// The command line: the render tool's meanings of the shared rows, plus
// --help and --version. Nothing here needs a display.
SceneOptions parseViewerOptions(int argc, char** argv) {
    SceneOptions options;
    OptionTable table = sceneOptionRows(options);
    table.push_back(printRow(PROGRAM, "--help", "this text", [&table] {
        return std::string("usage: ") + PROGRAM +
               " [options]\n"
               "Shows the turning torus knot in a window. Keys: Space next mode, Tab new lights,\n"
               "keypad + and - zoom, Esc quits. A model file dropped on the window is\n"
               "drawn instead, fitted (see --model and --fit).\n\n" +
               formatOptionHelp(table);
    }));
    table.push_back(
        printRow(PROGRAM, "--version", "the version and the renderer's instruction set", [] {
            char line[128];
            formatVersionLine(line, sizeof line, PROGRAM);
            return std::string(line) + "\n";
        }));
    parseCommandLine(PROGRAM, table, argc, argv);
    return options;
}

// The mean time of renderFrame over the frames since the title was last set.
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
    if (timer.frames == 0 ||
        static_cast<double>(now - timer.intervalStart) < TITLE_INTERVAL_SECONDS * frequency) {
        return;
    }
    char title[160];
    formatStatusLine(title, sizeof title, renderState.renderMode, renderState.zoom,
                     1000.0 * static_cast<double>(timer.renderTicks) / frequency / timer.frames);
    SDL_SetWindowTitle(window, title);
    timer = {now, 0, 0};
}

// A file dropped on the window, read like --model and fitted to the knot's
// size. A bad file leaves the model that is drawn; its one-line error goes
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
    const SceneOptions options = parseViewerOptions(argc, argv);
    // A bad --model ends here, before any window opens.
    buildSceneOrExit(PROGRAM, options);
    applyStartView(options);
    startDrawingThreads(options);

    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return failStartup("video", SDL_GetError());
    if (videoDriverIsInvisible()) return failStartup("video", "no display found");
    // Not resizable, so the client area stays 800 x 450 and the copy stays 1:1.
    window = SDL_CreateWindow(WINDOW_CAPTION, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, SDL_WINDOW_SHOWN);
    if (!window) return failStartup("window", SDL_GetError());
    // The software renderer copies pixels exactly, like GDI, and never waits
    // for a vertical blank.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return failStartup("renderer", SDL_GetError());
    // XRGB8888 in memory is B, G, R, X: the ColorBuffer's layout, fourth byte ignored.
    frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!frameTexture) return failStartup("texture", SDL_GetError());
    // The program reads keys only; text events would just queue up.
    SDL_StopTextInput();

    FrameTimer timer;
    for (;;) {
        const Uint64 renderStart = SDL_GetPerformanceCounter();
        renderFrame();
        const Uint64 renderEnd = SDL_GetPerformanceCounter();
        timer.renderTicks += renderEnd - renderStart;
        ++timer.frames;
        showStatusWhenDue(timer, renderEnd);
        advanceFrameCounter();
        SDL_UpdateTexture(frameTexture, nullptr, ColorBuffer, SCREEN_WIDTH * sizeof ColorBuffer[0]);
        SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Delay(1);
        // At most one event per frame, as in the Windows loop.
        SDL_Event event;
        if (!SDL_PollEvent(&event)) continue;
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            if (event.type == SDL_DROPFILE) openDroppedModel(event.drop.file);
            SDL_free(event.drop.file);
        }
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
