// The frame's clock: the pool's spin deadline and the runs' drawing times.
#pragma once

#include <chrono>
#include <cstdint>

// A steady clock's reading in nanoseconds, for differences only.
inline int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
