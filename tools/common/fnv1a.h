// FNV-1a 64 over a byte range: the one buffer digest of the render tool,
// the benchmark and the tests, so that their printed hashes agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t FNV1A64_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV1A64_PRIME = 0x100000001b3ull;

// `h` continues an earlier digest, so a sequence of buffers can be folded into one.
inline uint64_t fnv1a64(const void* data, size_t size, uint64_t h = FNV1A64_OFFSET) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * FNV1A64_PRIME;
    return h;
}

// The digests of two buffers of one size, each exactly fnv1a64 of its own:
// one byte of each per step, so that the two multiply chains, each waiting
// on its own last product, overlap (twice the speed of one after the other).
struct Fnv1a64Pair {
    uint64_t a = FNV1A64_OFFSET, b = FNV1A64_OFFSET;
};
inline Fnv1a64Pair fnv1a64Pair(const void* dataA, const void* dataB, size_t size,
                               Fnv1a64Pair h = {}) {
    const uint8_t* p = static_cast<const uint8_t*>(dataA);
    const uint8_t* q = static_cast<const uint8_t*>(dataB);
    for (size_t i = 0; i < size; ++i) {
        h.a = (h.a ^ p[i]) * FNV1A64_PRIME;
        h.b = (h.b ^ q[i]) * FNV1A64_PRIME;
    }
    return h;
}

// Sixteen lower-case hex digits, as the render tool prints them.
inline std::string hex64(uint64_t h) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}
