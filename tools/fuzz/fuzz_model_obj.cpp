// Any bytes as an OBJ file, through readModel: the reader (tinyobjloader and
// our checks; the 3DS or glTF reader for bytes that start like those) must
// answer without a fault of memory, its line check must see the lines and
// corners the reader sees, and a mesh it accepts must have the
// counts it says, every index in range and finite coordinates, and load into
// the mesh arrays with those counts. Each input is read with the renderer's
// limits and with small ones, so that the limits are met too.
#include <cstddef>
#include <cstdint>

#include "model/mesh.h"
#include "model/model.h"
#include "model/model_read.h"
#include "tools/fuzz/accepted_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const ModelLimits limits : {ModelLimits{}, ModelLimits{16, 16}}) {
        Mesh mesh;
        const std::string why = readModel("model.obj", data, size, {}, mesh, limits);
        if (!why.empty()) {
            if (!mesh.vertices.empty() || !mesh.corners.empty()) __builtin_trap();
            // The line check and the reader split every file alike.
            if (why == "the OBJ reader and its line check disagree") __builtin_trap();
            continue;
        }
        trapUnlessAcceptedMeshHolds(mesh, limits);
        const size_t vertexCount = mesh.vertices.size(), faceCount = mesh.corners.size() / 3;
        loadMesh(mesh);
        if (renderState.vertexCount != vertexCount || renderState.faceCount != faceCount)
            __builtin_trap();
        if (ModelFaces.size() != 3 * faceCount + 1 || ModelFaces.back() != FACE_TERMINATOR)
            __builtin_trap();
        computeFaceNormals();
        computeVertexNormals();
    }
    return 0;
}
