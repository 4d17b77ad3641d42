#include "lighting/lighting.h"
// Placeholder until the lighting subsystem lands.
uint16_t randomState;
LightSet lightSet;
int32_t nextRandom(int16_t lo, int16_t) { return lo; }
void randomizeLights() {}
void randomizeLightsWithSeed(uint16_t) {}
void normalizeLights() {}
void resetLightsAndRandom() {}
ShadeResult shadeLight(double, const LightRecord&) { return {0, 0, 0}; }
void buildLightSphereMap() {}
void buildLightSpotMap() {}
void buildStripeTexture() {}
void buildBumpMap(uint8_t*) {}
void computeSphereCoords() {}
