// Any bytes: the validator must answer without reading outside them, and a
// file it accepts must load with the vertex and face counts the validator
// gave and get its normals within the mesh arrays.
#include <cstddef>
#include <cstdint>

#include "model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ModelCheck check = validateModel3ds(data, size);
    if (!check.ok) {
        if (!check.what || !*check.what || check.offset > size) __builtin_trap();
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
    computeFaceNormals();
    computeVertexNormals();
    return 0;
}
