// Light shading and the two lighting maps rendered from the light set.
//
// Both builders evaluate shadeLight two intensities at a time in packed
// doubles. Packed multiply, add, divide and square root round exactly like
// their scalar forms, and every lane runs the scalar operation order, so the
// texels are the ones a texel-by-texel loop gives.
#include <algorithm>
#include <cmath>

#include "isa/simd.h"
#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"

namespace {

constexpr uint16_t SHARP_EXPONENT_SELECTOR = 255;  // power 64; anything else power 8
constexpr int SHARP_SQUARINGS = 6;
constexpr int SOFT_SQUARINGS = 3;
constexpr int16_t SPOT_RADIUS = 256;
constexpr float SPOT_GAIN = 1.05f;
constexpr double INTENSITY_MIN = 0.0;
constexpr double INTENSITY_MAX = 1.0;
constexpr uint32_t SPHERE_ALPHA = 0x00000000u;
constexpr uint32_t SPOT_ALPHA = 0xFF000000u;

// The builders take the count from sizeInBytes; never more records than
// the table holds.
int lightCount() {
    return std::min<int>(lightSet.sizeInBytes / sizeof(LightRecord), LIGHT_COUNT);
}

// One light's shading words, each in both lanes of a packed double.
struct LightWeights {
    int squarings;
    __m128d specular[COLOR_CHANNELS], diffuse[COLOR_CHANNELS], ambient[COLOR_CHANNELS];
    __m128d weightSum[COLOR_CHANNELS];  // the integer sum D + A + S
};

LightWeights weightsOf(const LightRecord& light) {
    LightWeights weights;
    weights.squarings =
        light.exponentSelector == SHARP_EXPONENT_SELECTOR ? SHARP_SQUARINGS : SOFT_SQUARINGS;
    for (int k = 0; k < COLOR_CHANNELS; ++k) {
        weights.specular[k] = _mm_set1_pd(light.specular[k]);
        weights.diffuse[k] = _mm_set1_pd(light.diffuse[k]);
        weights.ambient[k] = _mm_set1_pd(light.ambient[k]);
        weights.weightSum[k] = _mm_set1_pd(light.diffuse[k] + light.ambient[k] + light.specular[k]);
    }
    return weights;
}

// shadeLight for the intensities in both lanes: the two texels' blue, green
// and red (fourth byte 0) in the low two 32-bit lanes.
__m128i shadeTwo(__m128d t, const LightWeights& weights) {
    __m128d power = t;
    for (int i = 0; i < weights.squarings; ++i) power = _mm_mul_pd(power, power);

    __m128i channel[COLOR_CHANNELS];
    for (int k = 0; k < COLOR_CHANNELS; ++k) {
        // (t^n * S + t * D + A) * S / (D + A + S), in this order.
        const __m128d mean = _mm_add_pd(
            _mm_add_pd(_mm_mul_pd(power, weights.specular[k]), _mm_mul_pd(t, weights.diffuse[k])),
            weights.ambient[k]);
        const __m128d value =
            _mm_div_pd(_mm_mul_pd(mean, weights.specular[k]), weights.weightSum[k]);
        // Nearest, ties to even; NaN (all three words zero) gives INT32_MIN.
        channel[k] = _mm_cvtpd_epi32(value);
    }
    // Arrange b0 g0 r0 0 b1 g1 r1 0; the two saturating packs clamp each
    // channel to 0..255 (INT32_MIN to 0).
    const __m128i blueGreen = _mm_unpacklo_epi32(channel[0], channel[1]);
    const __m128i redZero = _mm_unpacklo_epi32(channel[2], _mm_setzero_si128());
    const __m128i words =
        _mm_shuffle_epi32(_mm_packs_epi32(blueGreen, redZero), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_packus_epi16(words, words);
}

// ---- Light-sphere map ----

alignas(16) double SphereColumnX[MAP_SIZE];                  // x of each column
alignas(16) double SphereColumnTerm[LIGHT_COUNT][MAP_SIZE];  // direction.x * x
alignas(16) double SphereRowZ[MAP_SIZE];                     // z of each texel of a row

// ---- Light-spot map ----

// From this squared distance on d >= SPOT_RADIUS and t is 0.
constexpr int32_t SPOT_FAR = SPOT_RADIUS * SPOT_RADIUS;
// Pairs a <= b of offsets 0..SPOT_RADIUS bound the distinct squared distances.
constexpr int SPOT_DISTANCE_CAPACITY = (SPOT_RADIUS + 1) * (SPOT_RADIUS + 2) / 2;
// A column or row beyond the square; its table entry adds nothing.
constexpr int16_t SPOT_OUTSIDE = SPOT_RADIUS + 1;

// Every squared distance a^2 + b^2 <= SPOT_FAR of two offsets in the square,
// once each, with its intensity; the same for all lights.
alignas(16) int32_t SpotDistances[SPOT_DISTANCE_CAPACITY + 1];
alignas(16) double SpotIntensities[SPOT_DISTANCE_CAPACITY + 1];
int spotDistanceCount = 0;

// One light's shade by squared distance, then by (|dy|, |dx|); the last
// column, for SPOT_OUTSIDE, stays 0.
uint32_t SpotShadeByDistance[SPOT_FAR + 1];
uint32_t SpotShadeTable[SPOT_RADIUS + 1][SPOT_OUTSIDE + 1];
int16_t SpotColumnOffset[MAP_SIZE];  // |dx| of each column, or SPOT_OUTSIDE

double spotIntensity(int32_t squaredDistance) {
    // Squares of integers up to 2 * 256^2 are exact in double.
    const double distance = std::sqrt(static_cast<double>(squaredDistance));
    double t = (SPOT_RADIUS - distance) * static_cast<double>(SPOT_GAIN) / SPOT_RADIUS;
    if (t >= INTENSITY_MAX) t = INTENSITY_MAX;
    if (t <= INTENSITY_MIN) t = INTENSITY_MIN;
    return t;
}

void prepareSpotDistances() {
    if (spotDistanceCount != 0) return;
    static bool occurs[SPOT_FAR + 1];
    for (int b = 0; b <= SPOT_RADIUS; ++b) {
        for (int a = 0; a <= b && a * a + b * b <= SPOT_FAR; ++a) occurs[a * a + b * b] = true;
    }
    int count = 0;
    for (int32_t d2 = 0; d2 <= SPOT_FAR; ++d2) {
        if (!occurs[d2]) continue;
        SpotDistances[count] = d2;
        SpotIntensities[count] = spotIntensity(d2);
        ++count;
    }
    // An even count for the pairwise shading: repeat the last distance.
    if (count % 2 != 0) {
        SpotDistances[count] = SpotDistances[count - 1];
        SpotIntensities[count] = SpotIntensities[count - 1];
        ++count;
    }
    spotDistanceCount = count;
}

// The spot's offset of a column (or row) from the centre, rounded like the
// texel loop rounds it; SPOT_OUTSIDE beyond the square.
int16_t spotOffset(int32_t position, double centre) {
    const int16_t offset = roundNearestEven16(position - centre);
    if (offset < -SPOT_RADIUS || offset > SPOT_RADIUS) return SPOT_OUTSIDE;
    return static_cast<int16_t>(offset < 0 ? -offset : offset);
}

void fillSpotShadeTable(const LightRecord& light) {
    const LightWeights weights = weightsOf(light);
    for (int n = 0; n < spotDistanceCount; n += 2) {
        alignas(16) uint32_t shade[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(shade),
                        shadeTwo(_mm_load_pd(&SpotIntensities[n]), weights));
        SpotShadeByDistance[SpotDistances[n]] = shade[0];
        SpotShadeByDistance[SpotDistances[n + 1]] = shade[1];
    }
    // Both offsets are at most 256, so the sum stays far below int32's limit.
    for (int dy = 0; dy <= SPOT_RADIUS; ++dy) {
        for (int dx = 0; dx <= SPOT_RADIUS; ++dx) {
            SpotShadeTable[dy][dx] = SpotShadeByDistance[std::min(dx * dx + dy * dy, SPOT_FAR)];
        }
    }
}

// Merges the row's shades into texels first..last - 1 by the per-byte maximum.
void mergeSpotRow(uint32_t* texel, const uint32_t* shadeRow, int first, int last) {
    int column = first;
    for (; column + 4 <= last; column += 4) {
        const int16_t* offset = &SpotColumnOffset[column];
        // Four table entries into one vector, then the byte-wise maximum.
        const __m128i shade = _mm_setr_epi32(
            static_cast<int>(shadeRow[offset[0]]), static_cast<int>(shadeRow[offset[1]]),
            static_cast<int>(shadeRow[offset[2]]), static_cast<int>(shadeRow[offset[3]]));
        __m128i* out = reinterpret_cast<__m128i*>(texel + column);
        _mm_storeu_si128(out, _mm_max_epu8(_mm_loadu_si128(out), shade));
    }
    for (; column < last; ++column) {
        const __m128i shade =
            _mm_cvtsi32_si128(static_cast<int>(shadeRow[SpotColumnOffset[column]]));
        const __m128i merged =
            _mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(texel[column])), shade);
        texel[column] = static_cast<uint32_t>(_mm_cvtsi128_si32(merged));
    }
}

void paintSpot(const LightRecord& light) {
    const Vec3 direction = directionOf(light);
    const double centreX = static_cast<double>(MAP_HALF) * direction.x;
    const double centreY = static_cast<double>(MAP_HALF) * direction.y;

    // The rounded offset never decreases with the column, so the columns
    // inside the square are one run; only that run is merged.
    int first = MAP_SIZE, last = 0;
    for (int j = 0; j < MAP_SIZE; ++j) {
        SpotColumnOffset[j] = spotOffset(j - MAP_HALF, centreX);
        if (SpotColumnOffset[j] == SPOT_OUTSIDE) continue;
        first = std::min(first, j);
        last = j + 1;
    }
    if (first >= last) return;

    fillSpotShadeTable(light);
    for (int i = 0; i < MAP_SIZE; ++i) {
        const int16_t dy = spotOffset(i - MAP_HALF, centreY);
        if (dy == SPOT_OUTSIDE) continue;
        mergeSpotRow(&LightSpotMap[i * MAP_SIZE], SpotShadeTable[dy], first, last);
    }
}

}  // namespace

ShadeResult shadeLight(double t, const LightRecord& light) {
    const uint32_t texel =
        static_cast<uint32_t>(_mm_cvtsi128_si32(shadeTwo(_mm_set1_pd(t), weightsOf(light))));
    return {static_cast<uint8_t>(texel), static_cast<uint8_t>(texel >> 8),
            static_cast<uint8_t>(texel >> 16)};
}

void buildLightSphereMap() {
    const int count = lightCount();
    LightWeights weights[LIGHT_COUNT];
    __m128d directionY[LIGHT_COUNT], directionZ[LIGHT_COUNT];
    for (int n = 0; n < count; ++n) {
        const Vec3 direction = directionOf(lightSet.lights[n]);
        weights[n] = weightsOf(lightSet.lights[n]);
        directionY[n] = _mm_set1_pd(direction.y);
        directionZ[n] = _mm_set1_pd(direction.z);
        for (int j = 0; j < MAP_SIZE; ++j) {
            const float x = static_cast<float>(static_cast<double>(j - MAP_HALF) / MAP_HALF);
            SphereColumnX[j] = x;
            SphereColumnTerm[n][j] = static_cast<double>(direction.x) * x;
        }
    }
    const __m128d one = _mm_set1_pd(INTENSITY_MAX);
    const __m128d zero = _mm_set1_pd(INTENSITY_MIN);
    const __m128d signBit = _mm_set1_pd(-0.0);

    for (int i = 0; i < MAP_SIZE; ++i) {
        const float y = static_cast<float>(static_cast<double>(i - MAP_HALF) / MAP_HALF);
        const __m128d yd = _mm_set1_pd(y);
        const __m128d ySquare = _mm_mul_pd(yd, yd);
        for (int j = 0; j < MAP_SIZE; j += 2) {
            // z = -sqrt|x^2 + y^2 - 1| stored as a float; outside the unit
            // circle the absolute value keeps the root real.
            const __m128d x = _mm_load_pd(&SphereColumnX[j]);
            const __m128d squares = _mm_add_pd(_mm_mul_pd(x, x), ySquare);
            const __m128d root = _mm_sqrt_pd(_mm_andnot_pd(signBit, _mm_sub_pd(squares, one)));
            _mm_store_pd(&SphereRowZ[j], _mm_cvtps_pd(_mm_cvtpd_ps(_mm_xor_pd(root, signBit))));
        }

        uint32_t* texel = &LightSphereMap[i * MAP_SIZE];
        std::fill(texel, texel + MAP_SIZE, SPHERE_ALPHA);
        // Light by light over the row: the pairs are independent, so their
        // divisions overlap.
        for (int n = 0; n < count; ++n) {
            const __m128d rowTerm = _mm_mul_pd(directionY[n], yd);
            for (int j = 0; j < MAP_SIZE; j += 2) {
                // vecDot(direction, normal): x term + (y term + z term).
                const __m128d t = _mm_add_pd(
                    _mm_load_pd(&SphereColumnTerm[n][j]),
                    _mm_add_pd(rowTerm, _mm_mul_pd(directionZ[n], _mm_load_pd(&SphereRowZ[j]))));
                // Strict on both sides: a light at t = 0 or t = 1 adds nothing.
                const __m128d lit = _mm_and_pd(_mm_cmpgt_pd(t, zero), _mm_cmplt_pd(t, one));
                if (_mm_movemask_pd(lit) == 0) continue;
                // The two 64-bit lane masks narrowed to the two texels' lanes.
                const __m128i litTexels =
                    _mm_shuffle_epi32(_mm_castpd_si128(lit), _MM_SHUFFLE(3, 3, 2, 0));
                const __m128i shade = _mm_and_si128(shadeTwo(t, weights[n]), litTexels);
                __m128i* out = reinterpret_cast<__m128i*>(texel + j);
                _mm_storel_epi64(out, _mm_max_epu8(_mm_loadl_epi64(out), shade));
            }
        }
    }
}

void buildLightSpotMap() {
    prepareSpotDistances();
    std::fill(LightSpotMap, LightSpotMap + MAP_TEXELS, SPOT_ALPHA);
    const int count = lightCount();
    for (int n = 0; n < count; ++n) paintSpot(lightSet.lights[n]);
}
