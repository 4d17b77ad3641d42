// The native shell: the same window, main loop and keys, on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/keys_sdl.h"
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

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* frameTexture;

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

int main(int, char**) {
    exitUnlessProcessorRunsRenderer(SPINLAB_PROGRAM_NAME);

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

    buildScene();

    for (;;) {
        renderFrame();
        advanceFrameCounter();
        SDL_UpdateTexture(frameTexture, nullptr, ColorBuffer, SCREEN_WIDTH * sizeof ColorBuffer[0]);
        SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Delay(1);
        // At most one event per frame, as in the Windows loop.
        SDL_Event event;
        if (!SDL_PollEvent(&event)) continue;
        if (event.type == SDL_QUIT) break;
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
