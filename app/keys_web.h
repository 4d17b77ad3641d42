// Key table of the browser shell, by the key-down event's keyCode and
// location (DOM_KEY_LOCATION_*). The main keyboard's plus and minus zoom
// beside the keypad's; their keyCodes differ by browser (Chromium and
// Safari 187 and 189, Firefox 61 and 173), and Shift leaves them as they are.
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
    {webKeyCode(107, DOM_KEYPAD), AppKey::KeypadPlus},   // NumpadAdd
    {webKeyCode(187, DOM_MAIN), AppKey::KeypadPlus},     // Equal, '=' and '+' (Chromium)
    {webKeyCode(61, DOM_MAIN), AppKey::KeypadPlus},      // Equal (Firefox)
    {webKeyCode(109, DOM_KEYPAD), AppKey::KeypadMinus},  // NumpadSubtract
    {webKeyCode(189, DOM_MAIN), AppKey::KeypadMinus},    // Minus (Chromium)
    {webKeyCode(173, DOM_MAIN), AppKey::KeypadMinus},    // Minus (Firefox)
    {webKeyCode(27, DOM_MAIN), AppKey::Escape},          // Escape: stops the loop
};

// The key of a key-down event. Its repeat flag is never consulted, so
// auto-repeated key-downs act again.
constexpr AppKey webKey(uint32_t keyCode, uint32_t location) {
    return lookupKey(WEB_KEYS, webKeyCode(keyCode, location));
}
