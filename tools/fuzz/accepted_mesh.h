// What every mesh a reader accepts must hold, whatever bytes it was read
// from: whole faces, at least one, within the limits it was read with, every
// corner a vertex of the mesh and every coordinate finite. A fuzz target
// stops at the first that fails.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "model/mesh.h"

inline void trapUnlessAcceptedMeshHolds(const Mesh& mesh, const ModelLimits& limits) {
    const size_t vertexCount = mesh.vertices.size(), faceCount = mesh.corners.size() / 3;
    if (mesh.corners.size() % 3 != 0 || faceCount == 0) __builtin_trap();
    if (vertexCount > limits.vertices || faceCount > limits.faces) __builtin_trap();
    for (const uint32_t corner : mesh.corners) {
        if (corner >= vertexCount) __builtin_trap();
    }
    for (const Vec3& v : mesh.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) __builtin_trap();
    }
}
