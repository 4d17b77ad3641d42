// Procedural textures (stripes, bump noise) and per-vertex sphere coordinates.
#include <cmath>
#include <numbers>

#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"

namespace {

constexpr uint32_t STRIPE_WHITE = 0xFFFFFFFFu;  // b, g, r, alpha all 255
constexpr uint32_t STRIPE_RED = 0x00FF0000u;    // red 255, alpha 0
constexpr int STRIPE_WIDTH = 16;
constexpr int BUMP_NOISE_LIMIT = 255;  // draws lie in 0..254
constexpr int BUMP_SMOOTH_PASSES = 4;
constexpr int BUMP_NEIGHBOUR_SHIFT = 2;  // four neighbours: floor of their mean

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
    for (int e = 0; e < MAP_TEXELS; ++e) {
        map[e] = static_cast<uint8_t>(nextRandom(0, BUMP_NOISE_LIMIT));
    }
}

void smoothBumpPass(uint8_t* map) {
    // In place and in index order: the left and upper neighbours already hold
    // this pass's values. Indices wrap over the whole map, not per row.
    for (uint32_t e = 0; e < MAP_TEXELS; ++e) {
        const uint32_t sum = map[(e - 1) & MAP_INDEX_MASK] + map[(e + 1) & MAP_INDEX_MASK] +
                             map[(e - MAP_SIZE) & MAP_INDEX_MASK] +
                             map[(e + MAP_SIZE) & MAP_INDEX_MASK];
        map[e] = static_cast<uint8_t>(sum >> BUMP_NEIGHBOUR_SHIFT);
    }
}

void buildBumpMap(uint8_t* map) {
    fillBumpNoise(map);
    for (int pass = 0; pass < BUMP_SMOOTH_PASSES; ++pass) smoothBumpPass(map);
}

void computeSphereCoords() {
    constexpr double pi = std::numbers::pi;
    for (int k = 0; k < renderState.vertexCount; ++k) {
        const double x = ModelVertices[k].x, y = ModelVertices[k].y, z = ModelVertices[k].z;
        // Longitude about y from +z towards +x; latitude against the full length.
        const double u = MAP_HALF + MAP_HALF * std::atan2(x, z) / (2.0 * pi);
        const double v = MAP_HALF + MAP_HALF * std::atan2(y, std::sqrt(x * x + y * y + z * z)) / pi;
        SphereCoords[k] = {static_cast<uint16_t>(roundNearestEven16(u)),
                           static_cast<uint16_t>(roundNearestEven16(v))};
    }
}
