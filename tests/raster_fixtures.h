// Fixtures shared by the rasterizer tests: points, canvases and texels
// that tell apart where they came from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "state/state.h"

// A screen point as the rasterizers take it: x in the high half, y in the low.
inline ScreenPoint point(int x, int y) {
    return packScreenPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// Each byte (a * b) >> 8.
inline uint32_t productRef(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8) out |= ((((a >> k) & 0xFF) * ((b >> k) & 0xFF)) >> 8) << k;
    return out;
}

// Light-spot texel unique to its column and row, every byte 2..255 and the
// fourth byte 255 as in the built map, so that its product with a white
// texel still tells the texel apart.
inline uint32_t spotCode(int column, int row) {
    const uint32_t b = 2 + column % 250, g = 2 + row % 250, r = 2 + column / 250 + 3 * (row / 250);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Every texel distinct (an odd multiplier is a bijection), fourth byte included.
inline uint32_t distinctTexel(uint32_t i) {
    return i * 0x9E3779B1u;
}

// A texel with every bit pattern likely, different for every index.
inline uint32_t mixedTexel(uint32_t i) {
    uint32_t h = i * 2654435761u;
    h ^= h >> 15;
    return h * 2246822519u;
}

// A screen-sized colour and depth buffer pair, cleared as a frame starts.
struct Canvas {
    std::vector<uint32_t> color = std::vector<uint32_t>(PIXEL_COUNT, 0);
    std::vector<int32_t> depth = std::vector<int32_t>(PIXEL_COUNT, DEPTH_CLEAR);
    uint32_t& pixel(int x, int y) { return color[y * SCREEN_WIDTH + x]; }
    int32_t& depthAt(int x, int y) { return depth[y * SCREEN_WIDTH + x]; }
};

// A colour and depth buffer pair of a width x height picture (the design's
// screen unless given) with guard zones on both sides, cleared as a frame
// starts: a write outside the picture lands in a guard and shows.
struct GuardedCanvas {
    static constexpr int GUARD = 4096;
    static constexpr uint32_t GUARD_COLOR = 0xA5A5A5A5u;
    static constexpr int32_t GUARD_DEPTH = 0x5A5A5A5A;
    int width, height, pixels;
    std::vector<uint32_t> colorBlock;
    std::vector<int32_t> depthBlock;

    explicit GuardedCanvas(int w = SCREEN_WIDTH, int h = SCREEN_HEIGHT)
        : width(w),
          height(h),
          pixels(w * h),
          colorBlock(GUARD + pixels + GUARD),
          depthBlock(GUARD + pixels + GUARD) {
        clear();
    }
    uint32_t* color() { return colorBlock.data() + GUARD; }
    int32_t* depth() { return depthBlock.data() + GUARD; }
    // Every row of the picture, as the rasterizers draw into it.
    RenderTarget target() { return wholePicture(color(), depth(), width, height); }
    uint32_t colorAt(int x, int y) const { return colorBlock[GUARD + y * width + x]; }
    int32_t depthAt(int x, int y) const { return depthBlock[GUARD + y * width + x]; }
    bool drawn(int x, int y) const { return depthAt(x, y) != DEPTH_CLEAR; }

    void clear() {
        std::fill(colorBlock.begin(), colorBlock.end(), GUARD_COLOR);
        std::fill(depthBlock.begin(), depthBlock.end(), GUARD_DEPTH);
        std::fill(color(), color() + pixels, 0u);
        std::fill(depth(), depth() + pixels, DEPTH_CLEAR);
    }
    bool guardsIntact() const {
        for (int i = 0; i < GUARD; ++i) {
            const int end = GUARD + pixels + i;
            if (colorBlock[i] != GUARD_COLOR || colorBlock[end] != GUARD_COLOR) return false;
            if (depthBlock[i] != GUARD_DEPTH || depthBlock[end] != GUARD_DEPTH) return false;
        }
        return true;
    }
    int drawnCount() const {
        int count = 0;
        for (int i = 0; i < pixels; ++i) count += depthBlock[GUARD + i] != DEPTH_CLEAR;
        return count;
    }
};

// The light-spot map with a texel unique to each column and row, mixed
// stripes, and a flat bump map whose heights a test places.
struct Maps {
    std::vector<uint32_t> lightSpot = std::vector<uint32_t>(MAP_TEXELS);
    std::vector<uint32_t> stripes = std::vector<uint32_t>(MAP_TEXELS);
    std::vector<uint8_t> bump = std::vector<uint8_t>(MAP_TEXELS, 0);
    Maps() {
        for (int i = 0; i < MAP_TEXELS; ++i) {
            lightSpot[i] = spotCode(i % MAP_SIZE, i / MAP_SIZE);
            stripes[i] = mixedTexel(static_cast<uint32_t>(i));
        }
    }
    uint8_t& height(int column, int row) { return bump[row * MAP_SIZE + column]; }
};

// The same with bump heights 0..4 everywhere, rough enough to push the
// light-spot coordinates about.
inline Maps roughMaps() {
    Maps maps;
    for (int i = 0; i < MAP_TEXELS; ++i) {
        maps.bump[i] = static_cast<uint8_t>(mixedTexel(static_cast<uint32_t>(i)) % 5);
    }
    return maps;
}
