// The fast lighting-map, shading and bump-map builders against plain forms of
// the same arithmetic, one texel at a time in map order: every byte must agree
// for the stored lights, for Tab seeds and for light sets chosen to hit the
// cases the fast builders treat specially.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"
#include "model/model.h"

namespace {

// ---- Plain forms ----

ShadeResult plainShade(double t, const LightRecord& light) {
    // Each squaring doubles the exponent: six give t^64, three give t^8. Every selector other than
    // 255 takes the lower power.
    const int squarings = light.exponentSelector == 255 ? 6 : 3;
    double power = t;
    for (int i = 0; i < squarings; ++i) power *= power;
    uint8_t channel[COLOR_CHANNELS];
    for (int k = 0; k < COLOR_CHANNELS; ++k) {
        const double s = light.specular[k], d = light.diffuse[k], a = light.ambient[k];
        // Summed as int, so three 16-bit words cannot wrap. The division below is in double, so a
        // sum of zero gives not-a-number instead of an integer division by zero.
        const int weightSum = light.diffuse[k] + light.ambient[k] + light.specular[k];
        // At t = 1 the bracket equals weightSum and the result is the specular word itself: for
        // 25, 13 and 70 it is 108 * 25 / 108 = 25.
        const int32_t rounded = roundNearestEven((power * s + t * d + a) * s / weightSum);
        // An intensity above 1 can give far more than 255. Clamping before the cast saturates the
        // channel, where the cast alone would keep just the low byte.
        channel[k] = static_cast<uint8_t>(std::clamp(rounded, 0, 255));
    }
    return {channel[0], channel[1], channel[2]};
}

// Whole records only, at 38 bytes each: 114 gives 3 and 76 gives 2. The cap keeps the loops inside
// the lights array whatever the size word says.
int plainLightCount() {
    return std::min<int>(lightSet.sizeInBytes / sizeof(LightRecord), LIGHT_COUNT);
}

struct Bgr {
    uint8_t blue, green, red;
};

// Channels are compared separately, so a texel can take its blue from one light and its red from
// another. A maximum does not depend on the order of the lights.
void mergeBrightest(Bgr& texel, const ShadeResult& shade) {
    texel.blue = std::max(texel.blue, shade.blue);
    texel.green = std::max(texel.green, shade.green);
    texel.red = std::max(texel.red, shade.red);
}

// Alpha arrives already shifted into the top byte. Blue 1, green 2, red 3 with alpha 0xFF000000
// pack to 0xFF030201.
uint32_t packTexel(const Bgr& texel, uint32_t alpha) {
    return alpha | uint32_t(texel.red) << 16 | uint32_t(texel.green) << 8 | texel.blue;
}

// Treats the map as a ball seen from the front: x and y run from -1 to 255/256, and each texel is
// lit by the angle between its normal and the light. The lights are used as stored, without
// normalising them here.
void plainSphereMap(uint32_t* map) {
    const int count = plainLightCount();
    uint32_t* texel = map;
    for (int32_t row = -MAP_HALF; row < MAP_HALF; ++row) {
        const float y = float(double(row) / MAP_HALF);
        for (int32_t column = -MAP_HALF; column < MAP_HALF; ++column) {
            const float x = float(double(column) / MAP_HALF);
            const double squares = double(x) * x + double(y) * y;
            // Inside the unit circle this z makes the normal unit length. Outside it, fabs keeps
            // the root real and the normal grows longer: the corner x = y = -1 gives z = -1.
            const Vec3 normal = {x, y, float(-std::sqrt(std::fabs(squares - 1.0)))};
            Bgr color = {0, 0, 0};
            for (int i = 0; i < count; ++i) {
                const Vec3 direction = directionOf(lightSet.lights[i]);
                const double t = vecDot(direction, normal);
                // Both bounds are strict, so a light at exactly t = 1 adds nothing, just like one
                // at 0 or behind the surface. A not-a-number t fails the comparison and stays dark
                // too.
                if (t > 0.0 && t < 1.0) mergeBrightest(color, plainShade(t, lightSet.lights[i]));
            }
            *texel++ = packTexel(color, 0x00000000u);
        }
    }
}

// Draws each light as a round spot centred at 256 times its x and y from the middle of the map; z
// plays no part.
void plainSpotMap(uint32_t* map) {
    const int count = plainLightCount();
    uint32_t* texel = map;
    for (int32_t row = -MAP_HALF; row < MAP_HALF; ++row) {
        for (int32_t column = -MAP_HALF; column < MAP_HALF; ++column) {
            Bgr color = {0, 0, 0};
            for (int i = 0; i < count; ++i) {
                const Vec3 direction = directionOf(lightSet.lights[i]);
                // The offset is rounded to whole texels before the distance is taken. With the
                // centre at 10.5, columns 10 and 11 both get 0, since a tie goes to the even
                // number, and column 12 gets 2.
                const int16_t dx = roundNearestEven16(column - double(MAP_HALF) * direction.x);
                const int16_t dy = roundNearestEven16(row - double(MAP_HALF) * direction.y);
                // Offsets of exactly 256 are still inside, so the lit area is a square 513 texels
                // wide. In its corners the distance exceeds 256 and t ends at 0, but the ambient
                // share is still drawn.
                if (dx < -256 || dy < -256 || dx > 256 || dy > 256) continue;
                const double distance = std::sqrt(double(dx) * dx + double(dy) * dy);
                // The factor is the float 1.05 widened to double, which is not the double 1.05. It
                // makes a flat top: at distance 12, 244 * 1.05 / 256 is just over 1, and at 13 it
                // is about 0.997.
                double t = (256 - distance) * double(1.05f) / 256;
                // Unlike the sphere map, full intensity counts here, so the middle of a spot shows
                // the specular words.
                if (t >= 1.0) t = 1.0;
                if (t <= 0.0) t = 0.0;
                mergeBrightest(color, plainShade(t, lightSet.lights[i]));
            }
            *texel++ = packTexel(color, 0xFF000000u);
        }
    }
}

// One generator step per texel, in map order. The state is passed by reference so that the caller
// can check where the sequence ended.
void plainBumpFill(uint8_t* map, uint16_t& state) {
    for (int e = 0; e < MAP_TEXELS; ++e) {
        const uint16_t advanced = uint16_t(state + RANDOM_INCREMENT);
        // A 16-bit rotation right by three. The narrowing on the line above makes the sum wrap at
        // 65536 first.
        state = uint16_t((advanced >> 3) | (advanced << 13));
        map[e] = uint8_t((uint32_t(255) * state) >> 16);
    }
}

// Works in place, so the order of the texels is part of the result: the left and upper neighbours
// are usually already smoothed, the right and lower ones not yet.
void plainSmoothPass(uint8_t* map) {
    for (uint32_t e = 0; e < MAP_TEXELS; ++e) {
        // The mask joins the map's end to its start: for e = 0, e - 1 wraps to the last texel. The
        // left neighbour of a row's first texel is therefore the end of the row above, not of its
        // own row.
        const uint32_t sum = map[(e - 1) & MAP_INDEX_MASK] + map[(e + 1) & MAP_INDEX_MASK] +
                             map[(e - MAP_SIZE) & MAP_INDEX_MASK] +
                             map[(e + MAP_SIZE) & MAP_INDEX_MASK];
        // Four bytes add up to at most 1020, so the quarter, rounded down, fits a byte.
        map[e] = uint8_t(sum >> 2);
    }
}

// ---- Comparison ----

uint32_t PlainSphere[MAP_TEXELS];
uint32_t PlainSpot[MAP_TEXELS];
uint8_t PlainBump[MAP_TEXELS];
// The bump builders write to a buffer they are given, so the fast result needs one here; the light
// maps are compared in their global buffers.
uint8_t FastBump[MAP_TEXELS];

// The first element where two maps differ, or -1.
template <typename T>
int firstDifference(const T* fast, const T* plain) {
    // The whole-map comparison settles the usual case quickly. The search runs only when a
    // difference exists, so it cannot run off the end.
    if (std::memcmp(fast, plain, MAP_TEXELS * sizeof(T)) == 0) return -1;
    return int(std::mismatch(fast, fast + MAP_TEXELS, plain).first - fast);
}

// Both sides read lightSet as it stands, so the caller must have set up the lights, and normalised
// them if it wants that.
void expectMapsMatchPlain() {
    buildLightSphereMap();
    buildLightSpotMap();
    plainSphereMap(PlainSphere);
    plainSpotMap(PlainSpot);
    const int sphere = firstDifference(LightSphereMap, PlainSphere);
    // std::hex comes after the index, so the position prints in decimal and the texels in hex,
    // where each channel is two digits.
    EXPECT_EQ(sphere, -1) << "sphere map texel " << sphere << ": fast " << std::hex
                          << LightSphereMap[std::max(sphere, 0)] << ", plain "
                          << PlainSphere[std::max(sphere, 0)];
    const int spot = firstDifference(LightSpotMap, PlainSpot);
    EXPECT_EQ(spot, -1) << "spot map texel " << spot << ": fast " << std::hex
                        << LightSpotMap[std::max(spot, 0)] << ", plain "
                        << PlainSpot[std::max(spot, 0)];
}

struct Weights {
    uint16_t blue, green, red;
};

// The record starts zeroed, which leaves the fourth colour words at 0.
LightRecord makeLight(Vec3 direction, Weights specular, Weights diffuse, Weights ambient,
                      uint16_t selector) {
    LightRecord light = {};
    setDirection(light, direction);
    // This list and the next must keep the same order, because they are paired by index. Within a
    // group, word 0 is blue.
    const Weights* groups[3] = {&specular, &diffuse, &ambient};
    uint16_t* words[3] = {light.specular, light.diffuse, light.ambient};
    for (int g = 0; g < 3; ++g) {
        words[g][0] = groups[g]->blue;
        words[g][1] = groups[g]->green;
        words[g][2] = groups[g]->red;
    }
    light.exponentSelector = selector;
    return light;
}

// Lights, generator and maps go back to their start-up values afterwards.
class FastBuilders : public ::testing::Test {
  protected:
    void SetUp() override { resetLightsAndRandom(); }
    void TearDown() override {
        resetLightsAndRandom();
        // The map builders use directions as they find them, so the stored ones have to be
        // normalised before the rebuild.
        normalizeLights();
        buildLightSpotMap();
        buildLightSphereMap();
    }
};

constexpr uint16_t SHARP = 255;
constexpr uint16_t SOFT = 5;
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

TEST_F(FastBuilders, ShadingMatchesPlainFormAtEveryIntensity) {
    const LightRecord lights[] = {
        makeLight({}, {255, 255, 5}, {1, 1, 1}, {1, 1, 1}, SOFT),
        makeLight({}, {25, 255, 255}, {13, 1, 1}, {70, 30, 70}, SHARP),
        // Zero words give 0 / 0; 1, 0, 1 gives the tie 0.5 at t = 0; 3, 0, 3 the tie 1.5.
        makeLight({}, {0, 1, 3}, {0, 0, 0}, {0, 1, 3}, SOFT),
        makeLight({}, {255, 255, 255}, {255, 254, 0}, {255, 0, 254}, SHARP),
        // Exact ties at t = 0 (141 / 94 = 1.5, ...) that only the order
        // (mean * S) / W keeps: mean * (S / W) lands an ulp off them.
        makeLight({}, {3, 7, 5}, {44, 48, 142}, {47, 55, 147}, SOFT),
    };
    // Several of these never reach shading from the map loops, which filter or clamp t. They hold
    // the two forms together outside that range, for infinities and not-a-number too.
    const double specials[] = {0.0,  -0.0, 1.0,      0.5,       1e-300, 1e-5,
                               -0.5, 2.0,  INFINITY, -INFINITY, NAN,    std::nextafter(1.0, 0.0)};
    for (const LightRecord& light : lights) {
        // A failed ASSERT leaves only this lambda, so the loops go on to the next intensity.
        auto expectSame = [&](double t) {
            const ShadeResult fast = shadeLight(t, light), plain = plainShade(t, light);
            ASSERT_EQ(fast.blue, plain.blue) << "t " << t;
            ASSERT_EQ(fast.green, plain.green) << "t " << t;
            ASSERT_EQ(fast.red, plain.red) << "t " << t;
        };
        for (double t : specials) expectSame(t);
        // Steps of 1/8192 are exact in double, and both ends, 0 and 1, are included.
        for (int n = 0; n <= 8192; ++n) expectSame(n / 8192.0);
    }
}

TEST_F(FastBuilders, MapsOfStoredLightsMatchPlainLoops) {
    normalizeLights();
    expectMapsMatchPlain();
}

TEST_F(FastBuilders, MapsOfTabSeedsMatchPlainLoops) {
    const struct {
        uint16_t seed;
        bool sharp;  // Tab never draws the selector; set it to cover the power 64
        const char* what;
    } cases[] = {
        {0, false, "seed 0"},
        {1, false, "seed 1"},
        {12345, false, "seed 12345"},
        {65535, false, "seed 65535"},
        {0x5E0A, false, "fixed-point seed: three identical lights"},
        {2111, false, "a light in the map plane (z = 0)"},
        {22139, false, "a spot centre 4e-6 texels from a half texel"},
        {21026, false, "the spot centre farthest from the middle"},
        {2, true, "seed 2 with sharp exponents"},
        {12345, true, "seed 12345 with sharp exponents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        randomizeLightsWithSeed(c.seed);
        normalizeLights();
        if (c.sharp) {
            // The selector is not drawn again by the next seed, so it stays sharp from here on.
            // That is why the sharp rows stand last; a row marked false after them would not test
            // the soft power.
            for (LightRecord& light : lightSet.lights) light.exponentSelector = SHARP;
        }
        expectMapsMatchPlain();
    }
}

// These directions are deliberately not normalised, since that would move the spot centres and
// ties the rows are built around.
TEST_F(FastBuilders, MapsOfEdgeCaseLightSetsMatchPlainLoops) {
    const Weights full = {255, 255, 255}, mid = {120, 60, 30}, one = {1, 1, 1};
    const struct {
        const char* what;
        // Decides how many lights count. With 0, the plain loops leave every sphere texel 0 and
        // every spot texel 0xFF000000.
        uint16_t sizeInBytes;
        LightRecord lights[LIGHT_COUNT];
    } cases[] = {
        {"spot centres on half texels (rounding ties), at the edge and past the corner",
         114,
         {makeLight({10.5f / 256, -3.5f / 256, -1.0f}, {255, 128, 1}, {100, 0, 0}, {1, 1, 1}, SOFT),
          makeLight({-1.0f, 255.5f / 256, 0.0f}, {3, 200, 3}, {0, 100, 0}, {3, 1, 3}, SHARP),
          // Its t = 0 shades are exact ties (141 / 94 = 1.5, ...).
          makeLight({1.75f, -1.25f, -0.5f}, {3, 7, 5}, {44, 48, 142}, {47, 55, 147}, SOFT)}},
        {"zero, not-a-number and off-map directions; all-zero channel words",
         114,
         {makeLight({0.0f, 0.0f, 0.0f}, {200, 0, 90}, {100, 0, 9}, {50, 0, 9}, SHARP),
          makeLight({NOT_A_NUMBER, 0.0f, -1.0f}, full, mid, one, SOFT),
          makeLight({3.0f, 0.0f, -1.0f}, full, mid, one, SOFT)}},
        {"negative zeros, t exactly 1 at the centre, a light in the map plane",
         114,
         {makeLight({-0.0f, -0.0f, -1.0f}, {90, 255, 40}, {80, 3, 20}, {5, 1, 10}, SOFT),
          makeLight({0.6f, -0.8f, 0.0f}, {40, 90, 255}, {20, 80, 3}, {10, 5, 1}, SHARP),
          makeLight({-0.0f, 1.0f, -0.0f}, mid, mid, one, SOFT)}},
        {"a size word of two records: the third light must not show",
         76,
         {makeLight({0.3f, 0.2f, -0.9f}, mid, mid, one, SOFT),
          makeLight({-0.3f, 0.4f, -0.8f}, mid, one, one, SHARP),
          makeLight({0.0f, 0.0f, -1.0f}, full, full, full, SOFT)}},
        {"a size word of no record", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lightSet.sizeInBytes = c.sizeInBytes;
        // All records are copied even when the size word covers fewer, so a builder that ignored
        // it would find a bright third light to draw.
        for (int i = 0; i < LIGHT_COUNT; ++i) lightSet.lights[i] = c.lights[i];
        expectMapsMatchPlain();
    }
}

TEST_F(FastBuilders, BumpMapMatchesPlainFillAndSmoothing) {
    // 0 is the start-up state; 0x829C a fixed point of the step.
    for (uint16_t start : {uint16_t(0), uint16_t(0x829C), uint16_t(0x3A71)}) {
        SCOPED_TRACE(start);
        uint16_t plainState = start;
        plainBumpFill(PlainBump, plainState);
        // From the fixed point 0x829C every texel is 255 * 33436 >> 16 = 130, and smoothing leaves
        // such a flat map unchanged.
        for (int pass = 0; pass < 4; ++pass) plainSmoothPass(PlainBump);
        // The fast builder draws from the global generator, so it must be set to the same start as
        // the plain copy.
        randomState = start;
        buildBumpMap(FastBump);
        EXPECT_EQ(firstDifference(FastBump, PlainBump), -1);
        // Matching bytes alone would not show a builder that took extra steps, which would shift
        // every later draw.
        EXPECT_EQ(randomState, plainState) << "the fill leaves the generator where it got to";
    }
}

TEST_F(FastBuilders, SmoothingPassMatchesPlainPassOverTheFullByteRange) {
    // Bytes up to 255 (the noise stops at 254) and long runs of 255, so every
    // neighbour sum reaches its largest value somewhere, at the wrap too.
    uint32_t state = 0x2545F491u;
    for (int e = 0; e < MAP_TEXELS; ++e) {
        state = state * 1664525u + 1013904223u;  // wraps on purpose
        const int row = e / MAP_SIZE;
        // The noise takes the top byte because the low bits of a generator of this kind repeat
        // after short periods.
        PlainBump[e] = (row % 7 == 0 || row == MAP_SIZE - 1) ? 255 : uint8_t(state >> 24);
    }
    // Copied before either pass runs, because both overwrite their input.
    std::memcpy(FastBump, PlainBump, MAP_TEXELS);
    plainSmoothPass(PlainBump);
    smoothBumpPass(FastBump);
    EXPECT_EQ(firstDifference(FastBump, PlainBump), -1);
}

}  // namespace
