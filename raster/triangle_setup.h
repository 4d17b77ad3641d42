// A triangle as its set-up leaves it for the walk: the sides the walk
// carries and the set-up's starts and steps, in lanes of 32 bits. The
// records of the triangle modes (raster/face_records.h) hold one.
#pragma once

#include <cstdint>

#include "isa/simd.h"
#include "raster/fixed_point.h"

// One side of the walk, or one edge's steps: x in 24.8 and the attributes
// in the rasterizer's own fixed-point formats.
template <int V>
struct Side {
    int32_t x24_8;
    __m128i a[V];
};

// A triangle after its set-up: the sorted rows, and each vertex's values
// (start) and each edge's steps, in the order the walk takes them: edges
// 0->1, 0->2 and 1->2. The x values lie together rather than padded to a
// lane vector each: a banded frame stores one of these per face and reads
// it again in every band the face reaches.
template <int V>
struct TriangleSetup {
    int16_t y[3];
    int32_t startX[3], stepX[3];
    __m128i startA[3][V], stepA[3][V];

    SPINLAB_ALWAYS_INLINE inline Side<V> start(int i) const {
        Side<V> side;
        side.x24_8 = startX[i];
        for (int k = 0; k < V; ++k) side.a[k] = startA[i][k];
        return side;
    }
    SPINLAB_ALWAYS_INLINE inline Side<V> step(int e) const {
        Side<V> side;
        side.x24_8 = stepX[e];
        for (int k = 0; k < V; ++k) side.a[k] = stepA[e][k];
        return side;
    }
};
