// The 16-bit random generator behind the Tab lights and the bump-map noise.
#include "lighting/lighting.h"

uint16_t randomState = 0;

int32_t nextRandom(int16_t lo, int16_t hi) {
    // Everything is taken mod 65536: the sum and the range wrap on purpose.
    const uint16_t advanced = static_cast<uint16_t>(randomState + RANDOM_INCREMENT);
    randomState = static_cast<uint16_t>((advanced >> 3) | (advanced << 13));
    const uint16_t range =
        static_cast<uint16_t>(static_cast<uint16_t>(hi) - static_cast<uint16_t>(lo));
    const uint32_t scaled = (static_cast<uint32_t>(range) * randomState) >> 16;
    return static_cast<int16_t>(static_cast<uint16_t>(scaled + static_cast<uint16_t>(lo)));
}
