// Procedural textures (stripes, bump noise) and per-vertex sphere coordinates.
#include <cmath>
#include <numbers>

#include "isa/simd.h"
#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"

namespace {

constexpr uint32_t STRIPE_WHITE = 0xFFFFFFFFu;  // b, g, r, alpha all 255
constexpr uint32_t STRIPE_RED = 0x00FF0000u;    // red 255, alpha 0
constexpr int STRIPE_WIDTH = 16;
constexpr int BUMP_NOISE_LIMIT = 255;  // draws lie in 0..254
constexpr int BUMP_SMOOTH_PASSES = 4;
constexpr int BUMP_NEIGHBOUR_SHIFT = 2;  // four neighbours: floor of their mean
constexpr int BUMP_SIMD_BYTES = 16;      // one SSE2 register of heights

}  // namespace

void buildStripeTexture() {
    uint32_t* texel = StripeTexture;
    for (int row = 0; row < MAP_SIZE; ++row) {
        for (int pair = 0; pair < MAP_SIZE / (2 * STRIPE_WIDTH); ++pair) {
            for (int i = 0; i < STRIPE_WIDTH; ++i) *texel++ = STRIPE_WHITE;
            for (int i = 0; i < STRIPE_WIDTH; ++i) *texel++ = STRIPE_RED;
        }
    }
}

void fillBumpNoise(uint8_t* map) {
    // The state lives in a register for the whole fill and goes back at the end.
    uint16_t state = randomState;
    for (int e = 0; e < MAP_TEXELS; ++e) {
        state = advanceRandom(state);
        map[e] = static_cast<uint8_t>(drawFromState(state, 0, BUMP_NOISE_LIMIT));
    }
    randomState = state;
}

void smoothBumpPass(uint8_t* map) {
    // In place and in index order: the left and upper neighbours already hold
    // this pass's values. Indices wrap over the whole map, not per row.
    // Row by row, the three neighbours other than the left one are summed
    // first (none of them is written while the row is computed); only the
    // left neighbour chains from texel to texel.
    alignas(16) uint16_t others[MAP_SIZE];
    uint32_t left = map[MAP_TEXELS - 1];  // element 0's left neighbour: still old
    for (uint32_t row = 0; row < MAP_SIZE; ++row) {
        const uint32_t start = row * MAP_SIZE;
        const uint8_t* above = &map[(start - MAP_SIZE) & MAP_INDEX_MASK];
        const uint8_t* below = &map[(start + MAP_SIZE) & MAP_INDEX_MASK];
        uint8_t* texel = &map[start];
        const __m128i zero = _mm_setzero_si128();
        for (int j = 0; j < MAP_SIZE - BUMP_SIMD_BYTES; j += BUMP_SIMD_BYTES) {
            // Sixteen right + upper + lower sums, widened to 16 bits.
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel + j + 1));
            const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + j));
            const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + j));
            const __m128i low = _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi8(right, zero), _mm_unpacklo_epi8(up, zero)),
                _mm_unpacklo_epi8(down, zero));
            const __m128i high = _mm_add_epi16(
                _mm_add_epi16(_mm_unpackhi_epi8(right, zero), _mm_unpackhi_epi8(up, zero)),
                _mm_unpackhi_epi8(down, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(others + j), low);
            _mm_store_si128(reinterpret_cast<__m128i*>(others + j + BUMP_SIMD_BYTES / 2), high);
        }
        // The last sixteen one by one: the right neighbour of the last column
        // is the next row's first texel (element 0, already new, for the last row).
        for (int j = MAP_SIZE - BUMP_SIMD_BYTES; j < MAP_SIZE; ++j) {
            others[j] =
                static_cast<uint16_t>(map[(start + j + 1) & MAP_INDEX_MASK] + above[j] + below[j]);
        }
        // Four texels from one left value: for integers x, p >= 0,
        // floor((floor(x / 4) + p) / 4) = floor((x + 4p) / 16), so texel k of
        // a block is (left + sum over m <= k of 4^m * others[m]) >> 2(k + 1).
        // The largest sum, 255 + 85 * 765, fits easily in 32 bits.
        constexpr int s = BUMP_NEIGHBOUR_SHIFT;
        for (int j = 0; j < MAP_SIZE; j += 4) {
            const uint32_t sum0 = others[j];
            const uint32_t sum1 = sum0 + (static_cast<uint32_t>(others[j + 1]) << s);
            const uint32_t sum2 = sum1 + (static_cast<uint32_t>(others[j + 2]) << 2 * s);
            const uint32_t sum3 = sum2 + (static_cast<uint32_t>(others[j + 3]) << 3 * s);
            texel[j] = static_cast<uint8_t>((left + sum0) >> s);
            texel[j + 1] = static_cast<uint8_t>((left + sum1) >> 2 * s);
            texel[j + 2] = static_cast<uint8_t>((left + sum2) >> 3 * s);
            left = (left + sum3) >> 4 * s;
            texel[j + 3] = static_cast<uint8_t>(left);
        }
    }
}

void buildBumpMap(uint8_t* map) {
    fillBumpNoise(map);
    for (int pass = 0; pass < BUMP_SMOOTH_PASSES; ++pass) smoothBumpPass(map);
}

namespace {

// Halvings of the angle before the series: each one maps t to
// t / (1 + sqrt(1 + t^2)), so three take [0, 1] to [0, tan(pi/32)] = [0, 0.0985].
constexpr int ATAN_HALVINGS = 3;
constexpr double ATAN_UNHALVE = 8.0;  // 2^ATAN_HALVINGS, an exact scaling
// Series terms (-1)^k t^(2k+1) / (2k+1), k = 0..ATAN_TERMS-1: at t <= 0.0985
// the first one left out is below 1e-20 of the sum.
constexpr int ATAN_TERMS = 11;

// atan(t) for t in [0, 1], from +, -, *, / and sqrt alone.
double atanUnit(double t) {
    for (int i = 0; i < ATAN_HALVINGS; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double t2 = t * t;
    double sum = 0.0;
    for (int k = ATAN_TERMS - 1; k >= 0; --k) {
        const double coefficient = (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1);
        sum = coefficient + t2 * sum;
    }
    return ATAN_UNHALVE * (t * sum);
}

}  // namespace

double atan2BasicOps(double y, double x) {
    constexpr double pi = std::numbers::pi;
    // Zeros, infinities and NaN: the standard gives these exactly (signed
    // zeros, multiples of pi/4, NaN), so every library agrees on them.
    if (y == 0.0 || !std::isfinite(y) || !std::isfinite(x)) return std::atan2(y, x);
    if (x == 0.0) return y > 0.0 ? pi / 2 : -pi / 2;
    const double ay = std::fabs(y), ax = std::fabs(x);
    double angle = ay <= ax ? atanUnit(ay / ax) : pi / 2 - atanUnit(ax / ay);
    if (x < 0.0) angle = pi - angle;
    return y < 0.0 ? -angle : angle;
}

void computeSphereCoords() {
    constexpr double pi = std::numbers::pi;
    for (uint32_t k = 0; k < renderState.vertexCount; ++k) {
        const double x = ModelVertices[k].x, y = ModelVertices[k].y, z = ModelVertices[k].z;
        // Longitude about y from +z towards +x; latitude against the full
        // length. The angles come from basic operations, which every IEEE
        // platform rounds alike, so no maths library can move a coordinate.
        const double u = MAP_HALF + MAP_HALF * atan2BasicOps(x, z) / (2.0 * pi);
        const double v =
            MAP_HALF + MAP_HALF * atan2BasicOps(y, std::sqrt(x * x + y * y + z * z)) / pi;
        SphereCoords[k] = {static_cast<uint16_t>(roundNearestEven16(u)),
                           static_cast<uint16_t>(roundNearestEven16(v))};
    }
}
