// The 16-bit random generator behind the Tab lights and the bump-map noise.
#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"

uint16_t randomState = 0;

int32_t nextRandom(int16_t lo, int16_t hi) {
    randomState = advanceRandom(randomState);
    return drawFromState(randomState, lo, hi);
}
