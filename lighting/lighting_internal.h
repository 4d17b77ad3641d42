// Helpers shared by the lighting sources and their tests; not for other
// subsystems.
#pragma once

#include <cstdint>

#include "lighting/lighting.h"
#include "raster/simd.h"

// Nearest, ties to even, by the default rounding mode; cvtsd2si gives
// INT32_MIN for NaN and for anything beyond int32.
static inline int32_t roundNearestEven(double value) {
    return _mm_cvtsd_si32(_mm_set_sd(value));
}

// The same into 16 bits: anything outside int16 becomes -32768.
static inline int16_t roundNearestEven16(double value) {
    const int32_t rounded = roundNearestEven(value);
    if (rounded < INT16_MIN || rounded > INT16_MAX) return INT16_MIN;
    return static_cast<int16_t>(rounded);
}

// A record is packed, so its direction sits unaligned: it is copied in and
// out component by component, never bound to a Vec3 reference.
static inline Vec3 directionOf(const LightRecord& light) {
    return {light.direction.x, light.direction.y, light.direction.z};
}
static inline void setDirection(LightRecord& light, const Vec3& direction) {
    light.direction.x = direction.x;
    light.direction.y = direction.y;
    light.direction.z = direction.z;
}

// One generator step: add the increment, then rotate right by 3 bits within
// 16 bits. Both wrap mod 65536 on purpose.
static inline uint16_t advanceRandom(uint16_t state) {
    const uint16_t advanced = static_cast<uint16_t>(state + RANDOM_INCREMENT);
    return static_cast<uint16_t>((advanced >> 3) | (advanced << 13));
}

// The draw in [lo, hi) that a freshly advanced state gives: the upper half of
// range * state, offset by lo mod 65536 and sign-extended.
static inline int32_t drawFromState(uint16_t state, int16_t lo, int16_t hi) {
    const uint16_t range =
        static_cast<uint16_t>(static_cast<uint16_t>(hi) - static_cast<uint16_t>(lo));
    const uint32_t scaled = (static_cast<uint32_t>(range) * state) >> 16;
    return static_cast<int16_t>(static_cast<uint16_t>(scaled + static_cast<uint16_t>(lo)));
}

// atan2(y, x) in (-pi, pi] from basic IEEE operations only (within a few
// units in the last place of the exact angle), so that it gives the same
// bits on every platform.
double atan2BasicOps(double y, double x);

// The two halves of buildBumpMap: one nextRandom(0, 255) draw per element,
// then one in-place smoothing pass (buildBumpMap runs four).
void fillBumpNoise(uint8_t* map);
void smoothBumpPass(uint8_t* map);
