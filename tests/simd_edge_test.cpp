// The edge values of the conversions, packs and reciprocal the arithmetic
// relies on, as x86 gives them. The same tables pass on x86 itself (where
// they check the expectations) and in the portable build (where they check
// that isa/simd.h keeps x86's results over SIMDe's: halves of doubles to
// even, doubles near 2^31 that fit, everything else out of range to
// INT32_MIN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "isa/simd.h"

namespace {

constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_D = std::numeric_limits<double>::infinity();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

struct DoubleCase {
    double value;
    int32_t rounded;    // cvtsd2si, cvtpd2dq: nearest, ties to even
    int32_t truncated;  // cvttsd2si, cvttpd2dq: toward zero
};

// Ties that the images meet (a projected 328.5, a normal-map 382.5, a
// spot-map shade 20.5) and the ends of the int32 range.
const DoubleCase DOUBLE_CASES[] = {
    {2.5, 2, 2},
    {-2.5, -2, -2},
    {3.5, 4, 3},
    {0.5, 0, 0},
    {-0.5, 0, 0},
    {1.5, 2, 1},
    {328.5, 328, 328},
    {382.5, 382, 382},
    {20.5, 20, 20},
    {2.9, 3, 2},
    {-2.9, -3, -2},
    {2147483646.5, 2147483646, 2147483646},
    {2147483647.0, 2147483647, 2147483647},
    {2147483647.4, 2147483647, 2147483647},
    {2147483647.5, INT32_MIN, 2147483647},
    {2147483647.9, INT32_MIN, 2147483647},
    {2147483648.0, INT32_MIN, INT32_MIN},
    {-2147483646.5, -2147483646, -2147483646},
    {-2147483648.0, INT32_MIN, INT32_MIN},
    {-2147483648.5, INT32_MIN, INT32_MIN},
    {-2147483648.9, INT32_MIN, INT32_MIN},
    {-2147483649.0, INT32_MIN, INT32_MIN},
    {1e300, INT32_MIN, INT32_MIN},
    {-1e300, INT32_MIN, INT32_MIN},
    {INF_D, INT32_MIN, INT32_MIN},
    {-INF_D, INT32_MIN, INT32_MIN},
    {NAN_D, INT32_MIN, INT32_MIN},
};

TEST(SimdEdgeValues, ScalarDoubleConversionsRoundTiesToEvenAndOverflowToInt32Min) {
    for (const DoubleCase& c : DOUBLE_CASES) {
        EXPECT_EQ(_mm_cvtsd_si32(_mm_set_sd(c.value)), c.rounded) << "cvtsd2si " << c.value;
        EXPECT_EQ(_mm_cvttsd_si32(_mm_set_sd(c.value)), c.truncated) << "cvttsd2si " << c.value;
    }
}

TEST(SimdEdgeValues, PackedDoubleConversionsConvertBothLanesAndZeroTheUpperTwo) {
    constexpr int count = sizeof DOUBLE_CASES / sizeof DOUBLE_CASES[0];
    for (int i = 0; i < count; ++i) {
        // Each case once in the low and once in the high lane.
        const DoubleCase& a = DOUBLE_CASES[i];
        const DoubleCase& b = DOUBLE_CASES[(i + 7) % count];
        alignas(16) int32_t rounded[4], truncated[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(rounded),
                        _mm_cvtpd_epi32(_mm_setr_pd(a.value, b.value)));
        _mm_store_si128(reinterpret_cast<__m128i*>(truncated),
                        _mm_cvttpd_epi32(_mm_setr_pd(a.value, b.value)));
        EXPECT_EQ(rounded[0], a.rounded) << "cvtpd2dq " << a.value;
        EXPECT_EQ(rounded[1], b.rounded) << "cvtpd2dq " << b.value;
        EXPECT_EQ(truncated[0], a.truncated) << "cvttpd2dq " << a.value;
        EXPECT_EQ(truncated[1], b.truncated) << "cvttpd2dq " << b.value;
        for (int k = 2; k < 4; ++k) {
            EXPECT_EQ(rounded[k], 0) << "cvtpd2dq upper lane " << k;
            EXPECT_EQ(truncated[k], 0) << "cvttpd2dq upper lane " << k;
        }
    }
}

TEST(SimdEdgeValues, FloatConversionsRoundTiesToEvenAndOverflowToInt32Min) {
    const struct {
        float value;
        int32_t rounded;
    } cases[] = {
        {2.5f, 2},
        {-2.5f, -2},
        {3.5f, 4},
        {0.5f, 0},
        {-1.5f, -2},
        {16777215.0f, 16777215},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {2147483648.0f, INT32_MIN},
        {-2147483648.0f, INT32_MIN},
        {-2147483904.0f, INT32_MIN},  // the next float below -2^31
        {1e10f, INT32_MIN},
        {-1e10f, INT32_MIN},
        {INF_F, INT32_MIN},
        {-INF_F, INT32_MIN},
        {NAN_F, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_mm_cvtss_si32(_mm_set_ss(c.value)), c.rounded) << "cvtss2si " << c.value;
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                        _mm_cvtps_epi32(_mm_setr_ps(c.value, 1.5f, c.value, -0.5f)));
        EXPECT_EQ(lanes[0], c.rounded) << "cvtps2dq " << c.value;
        EXPECT_EQ(lanes[1], 2) << "cvtps2dq 1.5";
        EXPECT_EQ(lanes[2], c.rounded) << "cvtps2dq " << c.value;
        EXPECT_EQ(lanes[3], 0) << "cvtps2dq -0.5";
    }
}

TEST(SimdEdgeValues, PacksSaturateToSignedWordsAndUnsignedBytes) {
    alignas(16) int16_t words[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(words),
                    _mm_packs_epi32(_mm_setr_epi32(32767, 32768, -32768, -32769),
                                    _mm_setr_epi32(70000, INT32_MIN, INT32_MAX, -5)));
    const int16_t wantWords[8] = {32767, 32767, -32768, -32768, 32767, -32768, 32767, -5};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(words[k], wantWords[k]) << "packssdw lane " << k;

    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes),
                    _mm_packus_epi16(_mm_setr_epi16(-1, 0, 255, 256, 32767, -32768, 128, 1),
                                     _mm_setr_epi16(300, -300, 254, 0, 0, 0, 0, 0)));
    const uint8_t wantBytes[10] = {0, 0, 255, 255, 255, 0, 128, 1, 255, 0};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(bytes[k], wantBytes[k]) << "packuswb lane " << k;
}

// The edge heights the map rasterizers scale by: x86's estimate lies within
// its documented relative error of 1.5 * 2^-12 and differs between makers;
// the portable build, and an x86 build with the exact reciprocal, give the
// correctly rounded 1 / x on every target.
TEST(SimdEdgeValues, ReciprocalEstimateIsExactWhereAskedForAndWithinItsBoundOnX86) {
    EXPECT_EQ(RECIPROCAL_IS_EXACT, SPINLAB_PORTABLE || SPINLAB_EXPECT_EXACT_RECIPROCAL);
    for (int dy = 1; dy <= 2048; ++dy) {
        const float x = static_cast<float>(dy);
        const float estimate = reciprocalEstimate(x);
        if (RECIPROCAL_IS_EXACT) {
            ASSERT_EQ(estimate, 1.0f / x) << "dy " << dy;
        } else {
            ASSERT_EQ(estimate, _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)))) << "dy " << dy;
        }
        // Either is within rcpss's documented error, so both give the steps
        // the map rasterizers are made for.
        ASSERT_LE(std::fabs(static_cast<double>(estimate) * dy - 1.0), 1.5 / 4096) << "dy " << dy;
    }
}

}  // namespace
