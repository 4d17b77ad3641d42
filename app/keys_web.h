// Key table of the browser shell, by the key-down event's keyCode and
// location (DOM_KEY_LOCATION_*): the location tells the keypad's plus and
// minus from the main keyboard's, whose keyCodes also differ by browser.
#pragma once

#include "app/keys.h"

constexpr uint32_t DOM_MAIN = 0;    // DOM_KEY_LOCATION_STANDARD
constexpr uint32_t DOM_KEYPAD = 3;  // DOM_KEY_LOCATION_NUMPAD

// One native code from the two fields.
constexpr uint32_t webKeyCode(uint32_t keyCode, uint32_t location) {
    return location << 16 | keyCode;
}

constexpr KeyBinding WEB_KEYS[] = {
    {webKeyCode(38, DOM_MAIN), AppKey::Up},              // ArrowUp: swallowed
    {webKeyCode(32, DOM_MAIN), AppKey::Space},           // Space
    {webKeyCode(9, DOM_MAIN), AppKey::Tab},              // Tab; the focus stays put
    {webKeyCode(107, DOM_KEYPAD), AppKey::KeypadPlus},   // NumpadAdd; the main '+' does nothing
    {webKeyCode(109, DOM_KEYPAD), AppKey::KeypadMinus},  // NumpadSubtract; the main '-' neither
    {webKeyCode(27, DOM_MAIN), AppKey::Escape},          // Escape: stops the loop
};

// The key of a key-down event. Its repeat flag is never consulted, so
// auto-repeated key-downs act again.
constexpr AppKey webKey(uint32_t keyCode, uint32_t location) {
    return lookupKey(WEB_KEYS, webKeyCode(keyCode, location));
}
