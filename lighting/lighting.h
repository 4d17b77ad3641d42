// Lighting and textures: the light set, the two lighting maps, the stripe
// texture, the bump map and the sphere coordinates. Other subsystems make
// them through these two calls and read them in the global maps.
#pragma once

#include <cstdint>

// The start-up builds in their fixed order, from the stored lights and the
// generator's stored state: normalised lights, the light-spot and then the
// light-sphere map, the bump map, the sphere coordinates (of the model read
// before) and the stripe texture.
void buildLighting();
// What Tab does, with the time-stamp counter's low 16 bits given: random
// lights from that seed, normalised, then the light-sphere and the
// light-spot map.
void rebuildLights(uint16_t seed);
// The sphere coordinates again, after the model's vertices have moved (a
// fitted model fitted to a picture of another shape); lights and maps stay.
void rebuildSphereCoords();
