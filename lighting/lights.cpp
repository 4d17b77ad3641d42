// The light set: stored lights, Tab randomisation and normalisation.
#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"
#include "model/model.h"

namespace {

constexpr LightSet STORED_LIGHTS = {
    LIGHT_COUNT * sizeof(LightRecord),
    {
        {{0.0f, 0.0f, -1.0f}, {1, 1, 1, 0}, {1, 1, 1, 0}, {255, 255, 5, 0}, 5},
        {{-0.5f, -0.5f, -1.0f}, {1, 255, 1, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}, 5},
        {{0.5f, 0.5f, -1.0f}, {13, 1, 1, 0}, {70, 30, 70, 0}, {25, 255, 255, 0}, 5},
    },
};

constexpr int SPECULAR_WORDS = 4;  // the fourth specular word is drawn too

// A quotient of an integer draw, rounded once into the float field.
float drawRatio(int32_t numerator, double divisor) {
    return static_cast<float>(numerator / divisor);
}

}  // namespace

LightSet lightSet = STORED_LIGHTS;

void resetLightsAndRandom() {
    lightSet = STORED_LIGHTS;
    randomState = 0;
}

void randomizeLightsWithSeed(uint16_t seed) {
    randomState = seed;
    // The record is packed: fields are read and written by value only.
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        LightRecord light = lightSet.lights[i];
        light.direction.x = drawRatio(nextRandom(0, 800) - 400, 400.0);
        light.direction.y = drawRatio(nextRandom(0, 800) - 400, 400.0);
        light.direction.z = drawRatio(-nextRandom(0, 1000), 500.0);
        for (int k = 0; k < SPECULAR_WORDS; ++k) {
            light.specular[k] = static_cast<uint16_t>(nextRandom(220, 255));
        }
        // Every bound is a word below 256, so the int16 casts keep the value.
        for (int k = 0; k < COLOR_CHANNELS; ++k) {
            light.diffuse[k] =
                static_cast<uint16_t>(nextRandom(100, static_cast<int16_t>(light.specular[k])));
        }
        for (int k = 0; k < COLOR_CHANNELS; ++k) {
            light.ambient[k] =
                static_cast<uint16_t>(nextRandom(1, static_cast<int16_t>(light.diffuse[k])));
        }
        lightSet.lights[i] = light;
    }
}

void normalizeLights() {
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        Vec3 direction = directionOf(lightSet.lights[i]);
        vecNormalize(direction);
        setDirection(lightSet.lights[i], direction);
    }
}
