// Helpers shared by the lighting sources and their tests; not for other
// subsystems.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "lighting/lighting.h"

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

// The two halves of buildBumpMap: one nextRandom(0, 255) draw per element,
// then one in-place smoothing pass (buildBumpMap runs four).
void fillBumpNoise(uint8_t* map);
void smoothBumpPass(uint8_t* map);
