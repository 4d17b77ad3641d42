// Key table of the native shell, by SDL key symbol (layout-mapped, like a
// virtual key). The codes are spelled out so the unit tests can check the
// table without SDL; main_sdl.cpp asserts them against SDL's headers. The
// main keyboard's plus and minus zoom beside the keypad's, so that a laptop
// without a keypad can zoom. A symbol ignores Shift: on a US layout '+' is
// Shift+'=' and arrives as '='.
#pragma once

#include "app/keys.h"

// SDL marks keys without a character by setting bit 30 on the scancode.
constexpr uint32_t SDL_SCANCODE_KEY = 1u << 30;

constexpr KeyBinding SDL_KEYS[] = {
    {SDL_SCANCODE_KEY | 82, AppKey::Up},           // SDLK_UP: swallowed
    {' ', AppKey::Space},                          // SDLK_SPACE
    {'\t', AppKey::Tab},                           // SDLK_TAB
    {SDL_SCANCODE_KEY | 87, AppKey::KeypadPlus},   // SDLK_KP_PLUS
    {'+', AppKey::KeypadPlus},                     // SDLK_PLUS: where '+' has a key of its own
    {'=', AppKey::KeypadPlus},                     // SDLK_EQUALS: the key of '=' and '+' (US)
    {SDL_SCANCODE_KEY | 86, AppKey::KeypadMinus},  // SDLK_KP_MINUS
    {'-', AppKey::KeypadMinus},                    // SDLK_MINUS
    {'\x1B', AppKey::Escape},                      // SDLK_ESCAPE
};

// The key of an SDL_KEYDOWN event. Its repeat flag is never consulted, so
// auto-repeated key-downs act again.
constexpr AppKey sdlKey(int32_t symbol) {
    return lookupKey(SDL_KEYS, static_cast<uint32_t>(symbol));
}
