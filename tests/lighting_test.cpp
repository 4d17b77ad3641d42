#include "lighting/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lighting/lighting_internal.h"
#include "tools/common/fnv1a.h"

namespace {

constexpr int MAP_CENTER = MAP_HALF * MAP_SIZE + MAP_HALF;  // row 256, column 256

struct Bgr {
    int blue, green, red;
};

Bgr bgrOf(const ShadeResult& s) {
    return {s.blue, s.green, s.red};
}
Bgr bgrOf(uint32_t texel) {
    return {int(texel & 0xFF), int((texel >> 8) & 0xFF), int((texel >> 16) & 0xFF)};
}
int alphaOf(uint32_t texel) {
    return int(texel >> 24);
}

void expectBgr(const Bgr& got, int blue, int green, int red) {
    EXPECT_EQ(got.blue, blue);
    EXPECT_EQ(got.green, green);
    EXPECT_EQ(got.red, red);
}

LightRecord makeLight(uint16_t specular, uint16_t diffuse, uint16_t ambient, uint16_t selector) {
    LightRecord light = {};
    for (int k = 0; k < COLOR_CHANNELS; ++k) {
        light.specular[k] = specular;
        light.diffuse[k] = diffuse;
        light.ambient[k] = ambient;
    }
    light.exponentSelector = selector;
    return light;
}

// Lights and generator go back to their start-up values after every test.
class Lighting : public ::testing::Test {
  protected:
    void SetUp() override { resetLightsAndRandom(); }
    void TearDown() override { resetLightsAndRandom(); }
    // All three records become copies of stored light 0 pointing along d.
    static void setAllLights(Vec3 d) {
        LightRecord light = lightSet.lights[0];
        setDirection(light, d);
        for (int i = 0; i < LIGHT_COUNT; ++i) lightSet.lights[i] = light;
    }
};

// The maps too, so later tests see the start-up scene's lighting.
class LightingMaps : public Lighting {
  protected:
    void TearDown() override {
        Lighting::TearDown();
        normalizeLights();
        buildLightSpotMap();
        buildLightSphereMap();
    }
};

TEST_F(Lighting, GeneratorFromStoredStateGivesKnownSequence) {
    EXPECT_EQ(nextRandom(0, 255), 18);
    EXPECT_EQ(randomState, 0x1249);
    const int32_t rest[] = {52, 88, 124, 129, 161, 229, 46};
    for (int32_t expected : rest) EXPECT_EQ(nextRandom(0, 255), expected);
}

TEST_F(Lighting, GeneratorOffsetsByLoAndSignExtends) {
    struct Case {
        int16_t lo, hi;
        int32_t expected;  // first draw from state 0 (0x1249)
    };
    const Case cases[] = {
        {0, 0, 0},          // empty range: lo itself
        {-5, -5, -5},       // empty range, negative lo sign-extended
        {-400, 400, -343},  // 800 * 0x1249 >> 16 = 57
        {100, 100, 100},
    };
    for (const Case& c : cases) {
        randomState = 0;
        EXPECT_EQ(nextRandom(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
        EXPECT_EQ(randomState, 0x1249) << "the state advances even for an empty range";
    }
}

TEST_F(Lighting, FixedPointSeedsGiveThreeIdenticalLights) {
    for (uint16_t seed : {uint16_t{0x5E0A}, uint16_t{0x829C}}) {
        randomizeLightsWithSeed(seed);
        EXPECT_EQ(randomState, seed);
        const LightRecord first = lightSet.lights[0];
        for (int i = 1; i < LIGHT_COUNT; ++i) {
            const LightRecord other = lightSet.lights[i];
            EXPECT_EQ(std::memcmp(&first, &other, sizeof first), 0) << "light " << i;
        }
        const Vec3 d = directionOf(first);
        EXPECT_EQ(d.x, d.y);
        for (int k = 1; k < COLOR_CHANNELS; ++k) {
            EXPECT_EQ(first.specular[k], first.specular[0]);
            EXPECT_EQ(first.diffuse[k], first.diffuse[0]);
            EXPECT_EQ(first.ambient[k], first.ambient[0]);
        }
    }
}

// Pins the order of the 39 draws: any swap changes these words.
TEST_F(Lighting, RandomizeDrawsDirectionThenSpecularDiffuseAmbient) {
    randomizeLightsWithSeed(0x1234);
    struct Expected {
        float x, y, z;
        uint16_t diffuse[3], ambient[3], specular[4];
    };
    const Expected expected[] = {
        {0.16f, 0.7875f, -0.616f, {132, 220, 213}, {105, 11, 17}, {241, 242, 242, 229}},
        {-0.34f, -0.525f, -0.452f, {112, 111, 219}, {91, 75, 143}, {245, 243, 225, 223}},
        {0.305f, -0.195f, -0.492f, {116, 186, 121}, {25, 42, 102}, {254, 248, 247, 230}},
    };
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        const LightRecord light = lightSet.lights[i];
        const Expected& e = expected[i];
        const Vec3 d = directionOf(light);
        EXPECT_EQ(d.x, e.x) << "light " << i;
        EXPECT_EQ(d.y, e.y) << "light " << i;
        EXPECT_EQ(d.z, e.z) << "light " << i;
        for (int k = 0; k < COLOR_CHANNELS; ++k) {
            EXPECT_EQ(light.diffuse[k], e.diffuse[k]) << "light " << i << " word " << k;
            EXPECT_EQ(light.ambient[k], e.ambient[k]) << "light " << i << " word " << k;
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(light.specular[k], e.specular[k]);
    }
}

// The first bound a randomised light breaks, or nullptr.
const char* brokenBound(const LightRecord& light) {
    if (light.exponentSelector != 5) return "exponentSelector changed";
    if (light.diffuse[3] != 0 || light.ambient[3] != 0) return "fourth word changed";
    for (int k = 0; k < 4; ++k) {
        if (light.specular[k] < 220 || light.specular[k] > 254) return "specular outside 220..254";
    }
    for (int k = 0; k < COLOR_CHANNELS; ++k) {
        if (light.diffuse[k] < 100) return "diffuse below 100";
        if (light.diffuse[k] >= light.specular[k]) return "diffuse not below specular";
        if (light.ambient[k] < 1) return "ambient below 1";
        if (light.ambient[k] >= light.diffuse[k]) return "ambient not below diffuse";
    }
    // x and y on the 1/400 grid in [-1, 1), z on the 1/500 grid in (-2, 0].
    const Vec3 d = directionOf(light);
    const double scaled[] = {d.x * 400.0, d.y * 400.0, d.z * 500.0};
    for (double s : scaled) {
        if (std::fabs(s - std::nearbyint(s)) > 1e-3) return "direction off its grid";
    }
    if (d.x < -1.0f || d.x >= 1.0f || d.y < -1.0f || d.y >= 1.0f) return "x or y outside [-1, 1)";
    if (d.z <= -2.0f || d.z > 0.0f) return "z outside (-2, 0]";
    return nullptr;
}

TEST_F(Lighting, EverySeedKeepsColorBoundsAndDirectionGrid) {
    for (uint32_t seed = 0; seed <= 0xFFFF; ++seed) {
        randomizeLightsWithSeed(static_cast<uint16_t>(seed));
        for (int i = 0; i < LIGHT_COUNT; ++i) {
            ASSERT_EQ(brokenBound(lightSet.lights[i]), nullptr)
                << "seed " << seed << " light " << i;
        }
    }
}

TEST_F(Lighting, NormalizeGivesStoredDirectionsUnitLength) {
    normalizeLights();
    const Vec3 expected[] = {
        {0.0f, 0.0f, -1.0f},
        {-0.4082483f, -0.4082483f, -0.8164966f},
        {0.4082483f, 0.4082483f, -0.8164966f},
    };
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        const Vec3 d = directionOf(lightSet.lights[i]);
        EXPECT_FLOAT_EQ(d.x, expected[i].x) << "light " << i;
        EXPECT_FLOAT_EQ(d.y, expected[i].y) << "light " << i;
        EXPECT_FLOAT_EQ(d.z, expected[i].z) << "light " << i;
    }
}

TEST_F(Lighting, NormalizeLeavesZeroDirectionPositiveZero) {
    LightRecord light = lightSet.lights[1];
    setDirection(light, {0.0f, 0.0f, -0.0f});
    lightSet.lights[1] = light;
    normalizeLights();
    const Vec3 d = directionOf(lightSet.lights[1]);
    uint32_t bits[3];
    std::memcpy(bits, &d, sizeof bits);
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 0u);
    EXPECT_EQ(bits[2], 0u);
}

TEST_F(Lighting, ShadeAtFullIntensityGivesSpecularWords) {
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        const LightRecord light = lightSet.lights[i];
        expectBgr(bgrOf(shadeLight(1.0, light)), light.specular[0], light.specular[1],
                  light.specular[2]);
    }
}

TEST_F(Lighting, ShadeFollowsWeightedMeanAndRoundsTiesToEven) {
    struct Case {
        const char* what;
        double t;
        LightRecord light;
        int expected;
    };
    const Case cases[] = {
        {"0.5 to even", 0.0, makeLight(1, 0, 1, 5), 0},
        {"1.5 to even", 0.0, makeLight(3, 0, 3, 5), 2},
        {"2.5 to even", 0.0, makeLight(5, 0, 5, 5), 2},
        {"power 8", 0.99, makeLight(255, 0, 0, 5), 235},      // 0.99^8 * 255 = 235.29
        {"power 64", 0.99, makeLight(255, 0, 0, 255), 134},   // 0.99^64 * 255 = 134.03
        {"linear term", 0.5, makeLight(200, 200, 0, 5), 50},  // (0.5^8*200 + 100)*200/400
        {"all weights zero", 0.5, makeLight(0, 0, 0, 5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectBgr(bgrOf(shadeLight(c.t, c.light)), c.expected, c.expected, c.expected);
    }
    expectBgr(bgrOf(shadeLight(0.0, lightSet.lights[2])), 16, 27, 55);
}

TEST_F(LightingMaps, SphereMapOfStoredLightsHasKnownTexels) {
    normalizeLights();
    buildLightSphereMap();
    // Light 0 is at exactly t = 1 here and adds nothing; lights 1 and 2 share it.
    expectBgr(bgrOf(LightSphereMap[MAP_CENTER]), 52, 130, 95);
    // Light 2 is at exactly t = 0, lights 0 and 1 at t >= 1.
    EXPECT_EQ(LightSphereMap[0], 0u);
}

TEST_F(LightingMaps, SpotMapOfStoredLightsHasKnownCentre) {
    normalizeLights();
    buildLightSpotMap();
    // Light 0 at full intensity, light 2's red from 105 texels away on both axes.
    expectBgr(bgrOf(LightSpotMap[MAP_CENTER]), 255, 255, 55);
}

// FNV-1a over the texel bytes; pins every texel of a map at once.
uint64_t mapChecksum(const uint32_t* map) {
    return fnv1a64(map, MAP_TEXELS * sizeof(uint32_t));
}

// Checksums of the whole maps of the start-up lights, pinned from this
// implementation once its values were checked; any change to the arithmetic
// or its order shows here.
TEST_F(LightingMaps, StoredLightMapsMatchPinnedChecksums) {
    normalizeLights();
    buildLightSphereMap();
    buildLightSpotMap();
    EXPECT_EQ(mapChecksum(LightSphereMap), 0x967920aa1cc10d75u);
    EXPECT_EQ(mapChecksum(LightSpotMap), 0xca351658aa64dac7u);
}

TEST_F(LightingMaps, EachChannelKeepsItsBrightestLight) {
    // Light i is brightest in channel i only, so neither "last light wins"
    // nor "brightest light overall" gives (50, 50, 50).
    for (int i = 0; i < 3; ++i) {
        LightRecord light = makeLight(10, 10, 0, 5);
        light.specular[i] = light.diffuse[i] = 200;
        setDirection(light, {0.0f, 0.0f, -0.5f});
        lightSet.lights[i] = light;
    }
    // Sphere centre: t = 0.5, 200 * (0.5^8 + 0.5) / 2 = 50.4 (10 gives 2.5, so 3).
    buildLightSphereMap();
    expectBgr(bgrOf(LightSphereMap[MAP_CENTER]), 50, 50, 50);
    // Spot centre: t clamps to 1, each channel its largest specular word.
    buildLightSpotMap();
    expectBgr(bgrOf(LightSpotMap[MAP_CENTER]), 200, 200, 200);
}

TEST_F(LightingMaps, MapAlphaIsFixedWhateverTheLights) {
    for (int seed : {-1, 0x1234, 0x829C}) {
        resetLightsAndRandom();
        if (seed >= 0) randomizeLightsWithSeed(static_cast<uint16_t>(seed));
        normalizeLights();
        buildLightSphereMap();
        buildLightSpotMap();
        for (int e = 0; e < MAP_TEXELS; ++e) {
            ASSERT_EQ(alphaOf(LightSphereMap[e]), 0) << "seed " << seed << " texel " << e;
            ASSERT_EQ(alphaOf(LightSpotMap[e]), 255) << "seed " << seed << " texel " << e;
        }
    }
}

TEST_F(LightingMaps, ZeroDirectionLightIsDarkOnSphereAndCentredOnSpotMap) {
    setAllLights({0.0f, 0.0f, 0.0f});
    buildLightSphereMap();
    buildLightSpotMap();
    for (int e = 0; e < MAP_TEXELS; ++e) ASSERT_EQ(LightSphereMap[e], 0u) << "texel " << e;

    expectBgr(bgrOf(LightSpotMap[MAP_CENTER]), 255, 255, 5);
    // The spot is round about the centre: mirrored and transposed texels agree.
    for (int k = 1; k < MAP_HALF; ++k) {
        const uint32_t right = LightSpotMap[MAP_CENTER + k];
        ASSERT_EQ(LightSpotMap[MAP_CENTER - k], right) << k;
        ASSERT_EQ(LightSpotMap[MAP_CENTER + k * MAP_SIZE], right) << k;
        ASSERT_EQ(LightSpotMap[MAP_CENTER - k * MAP_SIZE], right) << k;
    }
}

TEST_F(LightingMaps, SpotReachesExactlyTheSquareAroundItsCentre) {
    // Centre at column 0, row 256: column 256 is the square's edge (t = 0,
    // the ambient share (1, 1, 1)); column 257 is outside and gets nothing.
    setAllLights({-1.0f, 0.0f, 0.0f});
    buildLightSpotMap();
    for (int row : {0, MAP_HALF, MAP_SIZE - 1}) {
        expectBgr(bgrOf(LightSpotMap[row * MAP_SIZE + MAP_HALF]), 1, 1, 1);
        expectBgr(bgrOf(LightSpotMap[row * MAP_SIZE + MAP_HALF + 1]), 0, 0, 0);
    }
    expectBgr(bgrOf(LightSpotMap[MAP_HALF * MAP_SIZE]), 255, 255, 5);
}

}  // namespace
