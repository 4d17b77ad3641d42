// The key actions of both programs, free of any window system. Each platform
// shell keeps its own {native key, AppKey} table and calls applyKey for every
// key-down it receives, auto-repeats included.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "frame/frame.h"
#include "lighting/lighting.h"
#include "state/state.h"

// The zoom keys (keypad plus and minus, and the main keyboard's where a
// shell's table binds them) multiply the zoom by these 32-bit floats.
constexpr float ZOOM_IN_FACTOR = 1.2f;
constexpr float ZOOM_OUT_FACTOR = 0.8f;

enum class AppKey : uint8_t {
    Other,  // any unlisted key: swallowed, changes nothing
    Up,     // listed only so that it is swallowed like the others
    Space,
    Tab,
    KeypadPlus,   // zoom in: keypad plus, and the main keyboard's plus in the SDL and web tables
    KeypadMinus,  // zoom out, likewise
    Escape,
};

enum class KeyEffect : uint8_t { Continue, Quit };

struct KeyBinding {
    uint32_t native;
    AppKey key;
};

// Unlisted native codes are AppKey::Other.
template <size_t N>
constexpr AppKey lookupKey(const KeyBinding (&table)[N], uint64_t native) {
    for (const KeyBinding& binding : table) {
        if (binding.native == native) return binding.key;
    }
    return AppKey::Other;
}

// Low 16 bits of the time-stamp counter. On x86 the builtin avoids the
// intrinsics umbrella header, which would drag SSE4.1 declarations into the
// shell. Elsewhere (ARM64, the browser) the steady clock's tick count stands
// in: its low 16 bits vary from press to press just the same.
inline uint16_t timeStampLow16() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<uint16_t>(__builtin_ia32_rdtsc());
#else
    return static_cast<uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// The whole reaction to one key-down; Tab uses the given seed.
inline KeyEffect applyKeyWithSeed(AppKey key, uint16_t tabSeed) {
    switch (key) {
        case AppKey::Space:
            renderState.renderMode = static_cast<RenderMode>(renderState.renderMode + 1);
            if (renderState.renderMode == MODE_COUNT) renderState.renderMode = 0;
            break;
        case AppKey::Tab:
            rebuildLights(tabSeed);
            break;
        case AppKey::KeypadPlus:
            // The float product is exact in double; one rounding back to float.
            renderState.zoom =
                static_cast<float>(static_cast<double>(renderState.zoom) * ZOOM_IN_FACTOR);
            break;
        case AppKey::KeypadMinus:
            renderState.zoom =
                static_cast<float>(static_cast<double>(renderState.zoom) * ZOOM_OUT_FACTOR);
            break;
        case AppKey::Escape:
            return KeyEffect::Quit;
        case AppKey::Up:
        case AppKey::Other:
            break;
    }
    return KeyEffect::Continue;
}

// What the shells call: Tab is seeded from the time-stamp counter.
inline KeyEffect applyKey(AppKey key) {
    // Read the counter only for Tab, so other keys cost nothing extra.
    return applyKeyWithSeed(key, key == AppKey::Tab ? timeStampLow16() : 0);
}
