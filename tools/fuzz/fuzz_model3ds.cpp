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
    const uint16_t vertexCount = renderState.vertexCount;
    const uint16_t faceCount = renderState.faceCount;
    if (vertexCount > MAX_VERTICES || faceCount > MAX_FACES) __builtin_trap();
    if (vertexCount != check.vertexCount || faceCount != check.faceCount) __builtin_trap();
    for (int i = 0; i < 3 * faceCount; ++i) {
        if (ModelFaces[i] >= vertexCount) __builtin_trap();
    }
    if (ModelFaces[3 * faceCount] != FACE_TERMINATOR ||
        ModelFaces[3 * faceCount + 1] != FACE_TERMINATOR) {
        __builtin_trap();
    }
    computeFaceNormals();
    computeVertexNormals();
    return 0;
}
