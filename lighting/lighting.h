// Lighting and textures: random generator, light set, shading, lighting maps,
// procedural textures and sphere coordinates.
#pragma once

#include <cstdint>

#include "state/state.h"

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
    LightRecord lights[3];
};
#pragma pack(pop)
static_assert(sizeof(LightRecord) == 38, "light record is packed");
static_assert(sizeof(LightSet) == 116, "light set is packed");

constexpr uint16_t RANDOM_INCREMENT = 0x9248;

extern uint16_t randomState;
extern LightSet lightSet;

// One generator step; a value in [lo, hi), lo itself when lo = hi.
int32_t nextRandom(int16_t lo, int16_t hi);
// The same with the seed given (the low 16 bits of a time-stamp reading).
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
