// Any bytes: the validator must answer without reading outside them, and a
// file it accepts must load with the vertex and face counts the validator
// gave and get its normals within the mesh arrays; readModel must give the
// same mesh or refuse it for what the validator said.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/model.h"
#include "model/model_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ModelCheck check = validateModel3ds(data, size);
    Mesh mesh;
    const std::string why = readModel("model.3ds", data, size, {}, mesh);
    if (!check.ok) {
        if (check.what.empty() || check.offset > size) __builtin_trap();
        // Named .3ds, a file is read as 3DS unless it starts like GLB.
        const bool glb = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
        if (!glb && why != check.what + " at offset " + std::to_string(check.offset))
            __builtin_trap();
        return 0;
    }
    loadModel3dsFrom(data, size);
    const uint32_t vertexCount = renderState.vertexCount;
    const uint32_t faceCount = renderState.faceCount;
    if (vertexCount > MAX_MODEL_VERTICES || faceCount > MAX_MODEL_FACES) __builtin_trap();
    if (vertexCount != uint32_t(check.vertexCount) || faceCount != uint32_t(check.faceCount)) {
        __builtin_trap();
    }
    if (ModelVertices.size() != vertexCount || ModelFaces.size() != size_t(3) * faceCount + 1) {
        __builtin_trap();
    }
    for (size_t i = 0; i < size_t(3) * faceCount; ++i) {
        if (ModelFaces[i] >= vertexCount) __builtin_trap();
    }
    if (ModelFaces[size_t(3) * faceCount] != FACE_TERMINATOR) __builtin_trap();
    if (faceCount == 0) {
        if (why != "no triangles") __builtin_trap();
    } else if (!why.empty() || mesh.vertices.size() != vertexCount ||
               mesh.corners.size() != size_t(3) * faceCount ||
               std::memcmp(mesh.vertices.data(), ModelVertices.data(),
                           vertexCount * sizeof(Vec3)) != 0 ||
               std::memcmp(mesh.corners.data(), ModelFaces.data(),
                           mesh.corners.size() * sizeof(uint32_t)) != 0) {
        __builtin_trap();
    }
    computeFaceNormals();
    computeVertexNormals();
    return 0;
}
