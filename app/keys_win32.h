// Virtual-key table of the Windows shell. The codes are spelled out so the
// unit tests can check the table on any system; main_win32.cpp asserts them
// against the system headers.
#pragma once

#include "app/keys.h"

constexpr KeyBinding WIN32_KEYS[] = {
    {0x26, AppKey::Up},           // VK_UP: swallowed, never reaches DefWindowProcA
    {0x20, AppKey::Space},        // VK_SPACE
    {0x09, AppKey::Tab},          // VK_TAB
    {0x6B, AppKey::KeypadPlus},   // VK_ADD; the main keyboard's plus (VK_OEM_PLUS) does nothing
    {0x6D, AppKey::KeypadMinus},  // VK_SUBTRACT; the main keyboard's minus (VK_OEM_MINUS) neither
    {0x1B, AppKey::Escape},       // VK_ESCAPE
};

// The key of a WM_KEYDOWN's wParam. lParam (repeat count, previous state) is
// never consulted, so auto-repeated key-downs act again.
constexpr AppKey win32Key(uint64_t virtualKey) {
    return lookupKey(WIN32_KEYS, virtualKey);
}
