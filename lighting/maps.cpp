// Light shading and the two lighting maps rendered from the light set.
#include <algorithm>
#include <cmath>

#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"
#include "model/model.h"

namespace {

constexpr uint16_t SHARP_EXPONENT_SELECTOR = 255;  // power 64; anything else power 8
constexpr int16_t SPOT_RADIUS = 256;
constexpr float SPOT_GAIN = 1.05f;
constexpr double INTENSITY_MIN = 0.0;
constexpr double INTENSITY_MAX = 1.0;
constexpr uint32_t SPHERE_ALPHA = 0x00000000u;
constexpr uint32_t SPOT_ALPHA = 0xFF000000u;
constexpr int MAX_LIGHTS = sizeof(LightSet::lights) / sizeof(LightRecord);

// The builders take the count from sizeInBytes; never more records than
// the table holds.
int lightCount() {
    return std::min<int>(lightSet.sizeInBytes / sizeof(LightRecord), MAX_LIGHTS);
}

// Aligned copies of the directions, for vecDot.
void copyDirections(int count, Vec3* directions) {
    for (int i = 0; i < count; ++i) directions[i] = directionOf(lightSet.lights[i]);
}

// A channel result: 0..255 for intensities in [0, 1]. Out-of-range values
// and NaN (all three weights zero) are clamped so the byte is always defined.
uint8_t channelByte(double value) {
    return static_cast<uint8_t>(std::clamp(roundNearestEven(value), 0, 255));
}

struct Texel {
    uint8_t blue, green, red;
};

// Each channel keeps the brightest light.
void mergeBrightest(Texel& texel, const ShadeResult& shade) {
    texel.blue = std::max(texel.blue, shade.blue);
    texel.green = std::max(texel.green, shade.green);
    texel.red = std::max(texel.red, shade.red);
}

uint32_t packTexel(const Texel& texel, uint32_t alpha) {
    return alpha | static_cast<uint32_t>(texel.red) << 16 |
           static_cast<uint32_t>(texel.green) << 8 | texel.blue;
}

}  // namespace

ShadeResult shadeLight(double t, const LightRecord& light) {
    const int squarings = light.exponentSelector == SHARP_EXPONENT_SELECTOR ? 6 : 3;
    double power = t;
    for (int i = 0; i < squarings; ++i) power *= power;

    uint8_t channel[3];
    for (int k = 0; k < 3; ++k) {
        const double s = light.specular[k], d = light.diffuse[k], a = light.ambient[k];
        const int weightSum = light.diffuse[k] + light.ambient[k] + light.specular[k];
        channel[k] = channelByte((power * s + t * d + a) * s / weightSum);
    }
    return {channel[0], channel[1], channel[2]};
}

void buildLightSphereMap() {
    const int count = lightCount();
    Vec3 directions[MAX_LIGHTS];
    copyDirections(count, directions);
    uint32_t* texel = LightSphereMap;
    for (int32_t row = -MAP_HALF; row < MAP_HALF; ++row) {
        const float y = static_cast<float>(static_cast<double>(row) / MAP_HALF);
        for (int32_t column = -MAP_HALF; column < MAP_HALF; ++column) {
            const float x = static_cast<float>(static_cast<double>(column) / MAP_HALF);
            // Outside the unit circle the absolute value keeps the root real.
            const double squares = static_cast<double>(x) * x + static_cast<double>(y) * y;
            const Vec3 normal = {x, y, static_cast<float>(-std::sqrt(std::fabs(squares - 1.0)))};

            Texel color = {0, 0, 0};
            for (int i = 0; i < count; ++i) {
                const double t = vecDot(directions[i], normal);
                // Strict on both sides: a light at t = 0 or t = 1 adds nothing.
                if (t > INTENSITY_MIN && t < INTENSITY_MAX) {
                    mergeBrightest(color, shadeLight(t, lightSet.lights[i]));
                }
            }
            *texel++ = packTexel(color, SPHERE_ALPHA);
        }
    }
}

void buildLightSpotMap() {
    const int count = lightCount();
    Vec3 directions[MAX_LIGHTS];
    copyDirections(count, directions);
    uint32_t* texel = LightSpotMap;
    for (int32_t row = -MAP_HALF; row < MAP_HALF; ++row) {
        for (int32_t column = -MAP_HALF; column < MAP_HALF; ++column) {
            Texel color = {0, 0, 0};
            for (int i = 0; i < count; ++i) {
                const int16_t dx =
                    roundNearestEven16(column - static_cast<double>(MAP_HALF) * directions[i].x);
                const int16_t dy =
                    roundNearestEven16(row - static_cast<double>(MAP_HALF) * directions[i].y);
                // Only the square of half-width SPOT_RADIUS around the centre.
                if (dx < -SPOT_RADIUS || dy < -SPOT_RADIUS || dx > SPOT_RADIUS ||
                    dy > SPOT_RADIUS) {
                    continue;
                }
                const double distance =
                    std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
                double t = (SPOT_RADIUS - distance) * static_cast<double>(SPOT_GAIN) / SPOT_RADIUS;
                if (t >= INTENSITY_MAX) t = INTENSITY_MAX;
                if (t <= INTENSITY_MIN) t = INTENSITY_MIN;
                mergeBrightest(color, shadeLight(t, lightSet.lights[i]));
            }
            *texel++ = packTexel(color, SPOT_ALPHA);
        }
    }
}
