/*
 * Presses keys through applyKeyWithSeed and checks what they did to the global renderState, the
 * two lighting maps and the drawn frame. As that state outlives a test, the fixture resets the
 * settings before each one, and tests that compare maps or draw call buildScene first. The helpers
 * take copies of the maps and compare settings, so a test can tell a change from none. The last
 * test stands apart: it only passes native key codes through the lookups for Windows, SDL and the
 * browser and checks which AppKey comes out.
 */
#include "app/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <vector>

#include "app/keys_sdl.h"
#include "app/keys_web.h"
#include "app/keys_win32.h"
#include "frame/frame.h"
#include "lighting/lighting.h"
#include "state/state.h"

namespace {

// The tests count on the reset values: mode 0 for the steps of Space and a zoom of 3.0 for the
// zoom bits.
class KeyActions : public ::testing::Test {
  protected:
    void SetUp() override { resetRenderSettings(); }
};

// The seed is 0 throughout, so this suits the zoom keys; tests of Tab, whose result depends on the
// seed, call applyKeyWithSeed themselves.
void press(AppKey key, int times) {
    for (int i = 0; i < times; ++i) applyKeyWithSeed(key, 0);
}

// A real copy is needed because Tab rewrites the maps in place; a kept pointer would compare the
// new map with itself. The braces take the two pointers as a range, as they can't be read as a
// list of texels.
std::vector<uint32_t> copyMap(const uint32_t* map) {
    return {map, map + MAP_TEXELS};
}

// Zoom is compared by its bits, so even a last-bit change shows, and 0.0 differs from -0.0.
bool sameSettings(const RenderState& a, const RenderState& b) {
    return a.frameCounter == b.frameCounter && a.renderMode == b.renderMode &&
           std::bit_cast<uint32_t>(a.zoom) == std::bit_cast<uint32_t>(b.zoom);
}

}  // namespace

TEST_F(KeyActions, SpaceStepsThroughEveryModeAndNinePressesWrapToTheStart) {
    // Counts from 1 because the mode is checked after the press: the first press expects mode 1,
    // and press number MODE_COUNT expects 0 again.
    for (int step = 1; step <= MODE_COUNT; ++step) {
        EXPECT_EQ(applyKeyWithSeed(AppKey::Space, 0), KeyEffect::Continue);
        EXPECT_EQ(renderState.renderMode, step % MODE_COUNT) << "after " << step << " presses";
    }
}

TEST_F(KeyActions, KeypadZoomIsRoundedToFloatAfterEveryPress) {
    // Bits of 3.0 scaled press by press in 32-bit floats; at 10 presses this
    // differs from rounding 3 * 1.2^10 once, at 481 it overflows to infinity.
    // Zooming out sticks at two subnormal units (2 * 0.8 rounds back to 2),
    // so the zoom never reaches zero or goes negative.
    struct Case {
        AppKey key;
        int presses;
        // The exact bits, since a wrong rounding may differ only in the last one.
        uint32_t zoomBits;
    };
    // One press in takes 3.0 to 3.6, which is 0x40666667, and one press out to 2.4, which is
    // 0x4019999A. The rows for 481 and 2000 presses share 0x7F800000 because infinity times 1.2
    // stays infinity.
    const Case cases[] = {
        {AppKey::KeypadPlus, 1, 0x40666667},    {AppKey::KeypadPlus, 2, 0x408A3D71},
        {AppKey::KeypadPlus, 10, 0x41949A0C},   {AppKey::KeypadPlus, 26, 0x43ABB69F},
        {AppKey::KeypadPlus, 480, 0x7F655D97},  {AppKey::KeypadPlus, 481, 0x7F800000},
        {AppKey::KeypadPlus, 2000, 0x7F800000}, {AppKey::KeypadMinus, 1, 0x4019999A},
        {AppKey::KeypadMinus, 10, 0x3EA4ED42},  {AppKey::KeypadMinus, 2000, 0x00000002},
    };
    for (const Case& c : cases) {
        // Presses add up, so each row starts again from 3.0; otherwise the second row would show
        // three presses instead of two.
        resetRenderSettings();
        press(c.key, c.presses);
        EXPECT_EQ(std::bit_cast<uint32_t>(renderState.zoom), c.zoomBits)
            << c.presses << " presses of key " << static_cast<int>(c.key);
    }
}

TEST_F(KeyActions, UpAndUnlistedKeysChangeNothing) {
    buildScene();
    // Mode 4 and zoom 5.5 are not the reset values, so a key that wrongly reset the settings would
    // be noticed.
    renderState.renderMode = 4;
    renderState.zoom = 5.5f;
    renderState.frameCounter = 17;
    // Taken once, before the loop, so the second key is held to the state from before the first.
    const RenderState before = renderState;
    const std::vector<uint32_t> sphere = copyMap(LightSphereMap);
    const std::vector<uint32_t> spot = copyMap(LightSpotMap);
    for (AppKey key : {AppKey::Up, AppKey::Other}) {
        // The seed is passed although neither key may use it: a rebuild of the lights from it
        // would show in the map checks below.
        EXPECT_EQ(applyKeyWithSeed(key, 1234), KeyEffect::Continue);
        EXPECT_TRUE(sameSettings(renderState, before)) << static_cast<int>(key);
        EXPECT_EQ(copyMap(LightSphereMap), sphere) << static_cast<int>(key);
        EXPECT_EQ(copyMap(LightSpotMap), spot) << static_cast<int>(key);
    }
}

TEST_F(KeyActions, EscapeAsksToQuitAndChangesNothing) {
    renderState.renderMode = 3;
    const RenderState before = renderState;
    // Quitting is only reported through the return value, which leaves the state to be checked
    // afterwards.
    EXPECT_EQ(applyKeyWithSeed(AppKey::Escape, 0), KeyEffect::Quit);
    EXPECT_TRUE(sameSettings(renderState, before));
}

TEST_F(KeyActions, TabRebuildsBothLightingMapsFromItsSeedAndKeepsTheSettings) {
    buildScene();
    renderState.renderMode = 6;
    renderState.zoom = 4.0f;
    const RenderState before = renderState;
    // Copied before the first Tab, which overwrites the lights that buildScene put there.
    const std::vector<uint32_t> storedLightSphere = copyMap(LightSphereMap);

    EXPECT_EQ(applyKeyWithSeed(AppKey::Tab, 0x5A17), KeyEffect::Continue);
    EXPECT_TRUE(sameSettings(renderState, before));
    const std::vector<uint32_t> tabSphere = copyMap(LightSphereMap);
    const std::vector<uint32_t> tabSpot = copyMap(LightSpotMap);
    EXPECT_NE(tabSphere, storedLightSphere);

    // The same seed again gives the same maps; another seed different ones.
    rebuildLights(0x0001);
    // Shows that the other seed really replaced the sphere map. Without this step the checks after
    // the second Tab would also pass if that Tab did nothing, as the maps would still hold the
    // first result.
    EXPECT_NE(copyMap(LightSphereMap), tabSphere);
    applyKeyWithSeed(AppKey::Tab, 0x5A17);
    EXPECT_EQ(copyMap(LightSphereMap), tabSphere);
    EXPECT_EQ(copyMap(LightSpotMap), tabSpot);
}

TEST_F(KeyActions, HeldZoomKeysEndInFramesThatDrawNothing) {
    // Holding a zoom key for long: 2000 presses in give an infinite scale
    // (every projection is out of range and becomes -32768), 2000 out two
    // subnormal units (every corner lands on the centre). Either way every
    // triangle and line is degenerate, so each mode must leave exactly the
    // cleared frame; anything else is a write from a bogus edge or span.
    // Zooms up to 40 presses are swept, under the sanitizers too, by the
    // sweep test.
    buildScene();
    for (AppKey key : {AppKey::KeypadPlus, AppKey::KeypadMinus}) {
        for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
            // The reset comes first, since it would undo the presses and the mode set below; it
            // also keeps the 2000 presses of one round from adding to the next.
            resetRenderSettings();
            press(key, 2000);
            renderState.renderMode = mode;
            renderState.frameCounter = 37;
            // Leftovers that only the frame's clear removes.
            std::fill(ColorBuffer, ColorBuffer + picturePixels(), 0xDEADBEEFu);
            std::fill(DepthBuffer, DepthBuffer + picturePixels(), -1);
            renderFrame();
            // Wrong pixels are counted and checked once, so a broken mode gives one message and
            // not one for each pixel.
            int touched = 0;
            for (int i = 0; i < PIXEL_COUNT; ++i) {
                // The comparison gives 0 or 1, so a pixel wrong in both colour and depth counts
                // once.
                touched += ColorBuffer[i] != 0 || DepthBuffer[i] != DEPTH_CLEAR;
            }
            EXPECT_EQ(touched, 0) << "mode " << mode << " after 2000 presses of key "
                                  << static_cast<int>(key) << ", zoom " << renderState.zoom;
        }
    }
}

TEST(NativeKeyTables, OnlyTheListedKeysActAndTheMainPlusAndMinusZoomExceptOnWindows) {
    struct Case {
        const char* name;
        // The three lookups take different arguments, so each is wrapped in a lambda that takes
        // one 64-bit number. The lambdas capture nothing, which is what lets them turn into this
        // plain function pointer.
        AppKey (*lookup)(uint64_t);
        uint64_t native;
        AppKey expected;
    };
    const auto win = [](uint64_t vk) { return win32Key(vk); };
    const auto sdl = [](uint64_t sym) { return sdlKey(static_cast<int32_t>(sym)); };
    // SDL sets bit 30 in the codes of keys that have no character and puts the scancode below it.
    // That is not the keypad alone: the arrows and F4 in the table carry the bit too.
    const uint64_t sdlKeypad = uint64_t{1} << 30;
    // The browser's keyCode in the low 16 bits, the key's location above.
    const auto web = [](uint64_t code) {
        return webKey(static_cast<uint32_t>(code & 0xFFFF), static_cast<uint32_t>(code >> 16));
    };
    // Rows without this have location 0, so 107 alone and webKeypad | 107 are the same keyCode at
    // two places on the keyboard.
    const uint64_t webKeypad = uint64_t{DOM_KEYPAD} << 16;
    // In the browser both parts decide: 107 zooms only on the keypad, and 187 only off it. The
    // main plus and minus have two codes each because browsers number them differently. SDL gives
    // the character instead, so '=' and '+' both zoom in, while '_' does nothing. The Other rows
    // matter as much as the rest, as they catch a lookup that accepts too much.
    const Case cases[] = {
        {"web Space", web, 32, AppKey::Space},
        {"web Tab", web, 9, AppKey::Tab},
        {"web NumpadAdd", web, webKeypad | 107, AppKey::KeypadPlus},
        {"web NumpadSubtract", web, webKeypad | 109, AppKey::KeypadMinus},
        {"web Escape", web, 27, AppKey::Escape},
        {"web ArrowUp", web, 38, AppKey::Up},
        {"web main '=' and '+' (Chromium)", web, 187, AppKey::KeypadPlus},
        {"web main '=' and '+' (Firefox)", web, 61, AppKey::KeypadPlus},
        {"web main '-' (Chromium)", web, 189, AppKey::KeypadMinus},
        {"web main '-' (Firefox)", web, 173, AppKey::KeypadMinus},
        {"web keyCode 107 off the keypad", web, 107, AppKey::Other},
        {"web keyCode 187 on the keypad", web, webKeypad | 187, AppKey::Other},
        {"web keyCode 189 on the keypad", web, webKeypad | 189, AppKey::Other},
        {"web Digit6, which is '-' on a French layout", web, 54, AppKey::Other},
        {"web NumpadEnter", web, webKeypad | 13, AppKey::Other},
        {"VK_SPACE", win, 0x20, AppKey::Space},
        {"VK_TAB", win, 0x09, AppKey::Tab},
        {"VK_ADD", win, 0x6B, AppKey::KeypadPlus},
        {"VK_SUBTRACT", win, 0x6D, AppKey::KeypadMinus},
        {"VK_ESCAPE", win, 0x1B, AppKey::Escape},
        {"VK_UP", win, 0x26, AppKey::Up},
        // The Windows programs keep the design's keys: only the keypad zooms.
        {"VK_OEM_PLUS", win, 0xBB, AppKey::Other},
        {"VK_OEM_MINUS", win, 0xBD, AppKey::Other},
        {"VK_DOWN", win, 0x28, AppKey::Other},
        {"VK_F4", win, 0x73, AppKey::Other},
        {"VK_RETURN", win, 0x0D, AppKey::Other},
        {"SDLK_SPACE", sdl, ' ', AppKey::Space},
        {"SDLK_TAB", sdl, '\t', AppKey::Tab},
        {"SDLK_KP_PLUS", sdl, sdlKeypad | 87, AppKey::KeypadPlus},
        {"SDLK_KP_MINUS", sdl, sdlKeypad | 86, AppKey::KeypadMinus},
        {"SDLK_ESCAPE", sdl, 0x1B, AppKey::Escape},
        {"SDLK_UP", sdl, sdlKeypad | 82, AppKey::Up},
        {"SDLK_PLUS", sdl, '+', AppKey::KeypadPlus},
        {"SDLK_EQUALS", sdl, '=', AppKey::KeypadPlus},
        {"SDLK_MINUS", sdl, '-', AppKey::KeypadMinus},
        {"SDLK_UNDERSCORE", sdl, '_', AppKey::Other},
        {"SDLK_KP_EQUALS", sdl, sdlKeypad | 103, AppKey::Other},
        {"SDLK_KP_ENTER", sdl, sdlKeypad | 88, AppKey::Other},
        {"SDLK_DOWN", sdl, sdlKeypad | 81, AppKey::Other},
        {"SDLK_F4", sdl, sdlKeypad | 61, AppKey::Other},
    };
    for (const Case& c : cases) {
        // The row's name goes into the message, as the code alone would not tell which platform
        // failed.
        EXPECT_EQ(c.lookup(c.native), c.expected) << c.name;
    }
}
