// What each rasterizer's set-up keeps for its rows: one record a mode (modes
// that differ only in a map share one), held in a FaceSetup. The FaceSetup
// is as large as the largest of them, so that the frame can keep any face's
// set-up in one slot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "isa/simd.h"
#include "raster/triangle_setup.h"

// The maps the rasterizers that read several take, by name, so that two of
// them cannot change places unnoticed.
struct RasterMaps {
    const uint32_t* lightSpot;
    const uint32_t* stripes;
    const uint8_t* bump;
};

// Mode 0: the depth, and the face colour (fourth byte 255) in every lane.
struct FlatFace {
    TriangleSetup<1> triangle;
    __m128i pixel;
};
// Mode 1: depth and the three colours.
struct GouraudFace {
    TriangleSetup<1> triangle;
};
// Modes 2 and 4: the map pair and depth, and the map they read.
struct TexturedFace {
    TriangleSetup<1> triangle;
    const uint32_t* map;
};
// Mode 5: depth and colours, then the texture pair.
struct TexturedGouraudFace {
    TriangleSetup<2> triangle;
    const uint32_t* texture;
};
// Modes 3 and 6, and 7 (raster/map_light.h): the map pairs and the depth,
// and the maps their spans read. sharedPair: a face of mode 7 whose texture
// pairs are its bump pairs, whose spans step one pair of lanes for both maps.
struct MapLightFace {
    TriangleSetup<2> triangle;
    RasterMaps maps;
    bool sharedPair;
};
// Mode 8: the accumulator (depth and colours), the position (x, y in lanes 0
// and 1) and their steps. The starts lie apart from the steps so that the
// rows can begin as soon as the starts are stored, while the steps'
// divisions are still under way.
struct LineFace {
    __m128i lanes, position;
    __m128i step, positionStep;
    int32_t n;
};

// The largest record's size, and the alignment of them all.
constexpr size_t FACE_RECORD_BYTES =
    std::max({sizeof(FlatFace), sizeof(GouraudFace), sizeof(TexturedFace),
              sizeof(TexturedGouraudFace), sizeof(MapLightFace), sizeof(LineFace)});
constexpr size_t FACE_RECORD_ALIGN =
    std::max({alignof(FlatFace), alignof(GouraudFace), alignof(TexturedFace),
              alignof(TexturedGouraudFace), alignof(MapLightFace), alignof(LineFace)});
