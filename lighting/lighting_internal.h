// The lighting subsystem's own routines and records, for its sources and
// their tests; other subsystems use lighting.h.
#pragma once

#include <cstdint>

#include "isa/rounding.h"
#include "lighting/lighting.h"
#include "state/state.h"

// The light set's lights, and the colour channels of a light's words that
// shading reads: blue, green, red (the fourth word of each is unread).
constexpr int LIGHT_COUNT = 3;
constexpr int COLOR_CHANNELS = 3;

#pragma pack(push, 1)
struct LightRecord {
    Vec3 direction;
    uint16_t diffuse[4];  // blue, green, red, fourth
    uint16_t ambient[4];
    uint16_t specular[4];
    uint16_t exponentSelector;  // 255 selects power 64, anything else 8
};
struct LightSet {
    uint16_t sizeInBytes;
    LightRecord lights[LIGHT_COUNT];
};
#pragma pack(pop)
static_assert(sizeof(LightRecord) == 38, "light record is packed");
static_assert(sizeof(LightSet) == 116, "light set is packed");

constexpr uint16_t RANDOM_INCREMENT = 0x9248;
// The map centre's offset in the lighting maps and the sphere coordinates.
constexpr int32_t MAP_HALF = 256;

extern uint16_t randomState;
extern LightSet lightSet;

// One generator step; a value in [lo, hi), lo itself when lo = hi.
int32_t nextRandom(int16_t lo, int16_t hi);
// Tab's randomisation with the seed given (the low 16 bits of a time-stamp
// reading).
void randomizeLightsWithSeed(uint16_t seed);
void normalizeLights();
// Puts back the stored light set and the generator's stored state.
void resetLightsAndRandom();

struct ShadeResult {
    uint8_t blue, green, red;
};
// The light's colour at intensity t, each channel rounded to 0..255.
ShadeResult shadeLight(double t, const LightRecord& light);
void buildLightSphereMap();
void buildLightSpotMap();

void buildStripeTexture();
void buildBumpMap(uint8_t* map);
void computeSphereCoords();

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

// One generator step: add the increment, then rotate right by 3 bits within
// 16 bits. Both wrap mod 65536 on purpose.
static inline uint16_t advanceRandom(uint16_t state) {
    const uint16_t advanced = static_cast<uint16_t>(state + RANDOM_INCREMENT);
    return static_cast<uint16_t>((advanced >> 3) | (advanced << 13));
}

// The draw in [lo, hi) that a freshly advanced state gives: the upper half of
// range * state, offset by lo mod 65536 and sign-extended.
static inline int32_t drawFromState(uint16_t state, int16_t lo, int16_t hi) {
    const uint16_t range =
        static_cast<uint16_t>(static_cast<uint16_t>(hi) - static_cast<uint16_t>(lo));
    const uint32_t scaled = (static_cast<uint32_t>(range) * state) >> 16;
    return static_cast<int16_t>(static_cast<uint16_t>(scaled + static_cast<uint16_t>(lo)));
}

// atan2(y, x) in (-pi, pi] from basic IEEE operations only (within a few
// units in the last place of the exact angle), so that it gives the same
// bits on every platform.
double atan2BasicOps(double y, double x);

// The two halves of buildBumpMap: one nextRandom(0, 255) draw per element,
// then one in-place smoothing pass (buildBumpMap runs four).
void fillBumpNoise(uint8_t* map);
void smoothBumpPass(uint8_t* map);
