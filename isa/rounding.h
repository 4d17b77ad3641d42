// The one float-to-integer rounding of the renderer: nearest, ties to even,
// by the default rounding mode, which nothing changes. For the frame driver
// and the lighting builders; not part of any subsystem's interface.
#pragma once

#include <cstdint>

#include "isa/simd.h"  // the intrinsics, on every target

// cvtsd2si gives INT32_MIN for NaN and for anything beyond int32.
static inline int32_t roundNearestEven(double value) {
    return _mm_cvtsd_si32(_mm_set_sd(value));
}

// The same into 16 bits: anything outside int16 becomes -32768, so one range
// test covers NaN and every value that does not fit.
static inline int16_t roundNearestEven16(double value) {
    const int32_t rounded = roundNearestEven(value);
    if (rounded < INT16_MIN || rounded > INT16_MAX) return INT16_MIN;
    return static_cast<int16_t>(rounded);
}
