// The depth buffer as a 16-bit grey picture: the frame's drawn depths spread
// over 1..65535, the nearest brightest, every cleared pixel black (0). The
// spread is the frame's own, so it reads alike in every mode, whichever
// fixed point the mode's depth is in (16.16 or 24.8). Header-only so that
// the unit tests can check the mapping.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "state/state.h"

// The nearest (least) and farthest (greatest) drawn depth of some pixels;
// `drawn` is false while none was drawn.
struct DepthSpread {
    int32_t nearest = 0, farthest = 0;
    bool drawn = false;
};

inline DepthSpread widen(DepthSpread spread, int32_t depth) {
    if (!spread.drawn) return {depth, depth, true};
    return {std::min(spread.nearest, depth), std::max(spread.farthest, depth), true};
}

inline DepthSpread combine(DepthSpread a, DepthSpread b) {
    if (!a.drawn) return b;
    if (!b.drawn) return a;
    return {std::min(a.nearest, b.nearest), std::max(a.farthest, b.farthest), true};
}

// A pixel is drawn when its depth is not DEPTH_CLEAR: a face writes only
// depths below what is stored.
inline DepthSpread drawnDepths(const int32_t* depth, size_t count) {
    DepthSpread spread;
    for (size_t i = 0; i < count; ++i) {
        if (depth[i] != DEPTH_CLEAR) spread = widen(spread, depth[i]);
    }
    return spread;
}

// 0 for a cleared pixel; else 65535 - round((d - nearest) * 65534 / (farthest
// - nearest)), halves rounded up: the nearest 65535, the farthest 1, and
// 65535 when every drawn pixel has the one depth. Exact, in 64-bit integers.
inline uint16_t depthGrey(int32_t depth, DepthSpread spread) {
    if (depth == DEPTH_CLEAR) return 0;
    const int64_t range = int64_t{spread.farthest} - spread.nearest;
    if (range <= 0) return 65535;
    const int64_t behind = int64_t{depth} - spread.nearest;
    return static_cast<uint16_t>(65535 - (2 * behind * 65534 + range) / (2 * range));
}

// Count depths as 16-bit samples, the high byte first (PNG's order).
inline void depthToGrey16(const int32_t* depth, size_t count, DepthSpread spread, uint8_t* grey) {
    for (size_t i = 0; i < count; ++i) {
        const uint16_t g = depthGrey(depth[i], spread);
        grey[2 * i] = static_cast<uint8_t>(g >> 8);
        grey[2 * i + 1] = static_cast<uint8_t>(g);
    }
}
