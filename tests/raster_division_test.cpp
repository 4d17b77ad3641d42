// The reciprocal that replaces the truncating divisions of edge and span
// steps must give exactly what integer division gives, for every divisor an
// edge height (-32768..32767, wrapped) or a span length (1..65535) can be, and
// for the numerators nearest to each quotient boundary, wrapped values and
// INT32_MIN included.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/fixed_point.h"

namespace {

// Numerators where a rounding error would show first: the multiples of d
// near zero, near 2^23 (24.8 steps of 16-bit differences) and near the ends
// of int32, each with its neighbours, and the int32 extremes themselves.
std::vector<int32_t> numeratorsFor(int32_t d) {
    const int64_t m = d < 0 ? -static_cast<int64_t>(d) : d;
    std::vector<int32_t> out = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    const int64_t quotients[] = {
        1, 2, 3, 255, 256, 257, (int64_t{1} << 23) / m + 1, INT32_MAX / m, INT32_MAX / m - 1};
    for (const int64_t q : quotients) {
        for (const int64_t sign : {-1, 1}) {
            for (const int64_t nudge : {-1, 0, 1}) {
                const int64_t a = sign * q * m + nudge;
                if (a >= INT32_MIN && a <= INT32_MAX) out.push_back(static_cast<int32_t>(a));
            }
        }
    }
    return out;
}

TEST(TruncatingReciprocal, DividesExactlyForEveryEdgeHeightAndSpanLength) {
    uint32_t random = 12345;
    int64_t checked = 0;
    for (int32_t d = -32768; d <= 65535; ++d) {
        if (d == 0) continue;
        const Reciprocal r = truncatingReciprocal(d);
        std::vector<int32_t> numerators = numeratorsFor(d);
        for (int k = 0; k < 8; ++k) {
            random = random * 1664525u + 1013904223u;
            numerators.push_back(static_cast<int32_t>(random));
        }
        for (const int32_t a : numerators) {
            const int32_t want = divTrunc(a, d);
            ASSERT_EQ(divideBy(a, r), want) << a << " / " << d;
            ASSERT_EQ(_mm_cvtsi128_si32(divideLanes(_mm_set1_epi32(a), r)), want)
                << a << " / " << d;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000000);
}

TEST(ReciprocalTable, HoldsTheRunTimeReciprocalsAndZeroForAFlatEdge) {
    for (int32_t d = 1; d < SHORT_LENGTH_LIMIT; ++d) {
        // formed at run time, not folded by the compiler like the table
        volatile int32_t opaque = d;
        ASSERT_EQ(RECIPROCALS.of[d].value, truncatingReciprocal(opaque).value) << d;
        ASSERT_EQ(lengthReciprocal(d).value, truncatingReciprocal(d).value) << d;
        ASSERT_EQ(edgeReciprocal(static_cast<int16_t>(-d)).value, truncatingReciprocal(-d).value);
    }
    for (const int32_t d : {SHORT_LENGTH_LIMIT, 32767, 65535}) {
        EXPECT_EQ(lengthReciprocal(d).value, truncatingReciprocal(d).value) << d;
    }
    EXPECT_EQ(edgeReciprocal(0).value, 0.0);
    EXPECT_EQ(edgeStepBy(-32768, 32767, ONE_16_16, edgeReciprocal(0)), 0);
}

}  // namespace
