// The subsystem's two entries: the start-up builds and the Tab rebuild.
#include "lighting/lighting.h"

#include "lighting/lighting_internal.h"
#include "state/state.h"

void buildLighting() {
    resetLightsAndRandom();
    normalizeLights();
    buildLightSpotMap();
    buildLightSphereMap();
    // The bump map is the generator's first user, from its stored state.
    buildBumpMap(BumpMap);
    computeSphereCoords();
    buildStripeTexture();
}

void rebuildLights(uint16_t seed) {
    randomizeLightsWithSeed(seed);
    normalizeLights();
    buildLightSphereMap();
    buildLightSpotMap();
}

void rebuildSphereCoords() {
    computeSphereCoords();
}
