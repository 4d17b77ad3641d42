// Any bytes as a glTF file (GLB when they start with "glTF", JSON
// otherwise), through readModel: the reader (tinygltf and our checks) must
// answer without a fault of memory, a stack overflow or a leak, and a mesh it
// accepts, welded, must have every index in range and finite coordinates,
// and load into the mesh arrays. A buffer in another file is served
// the input's own bytes, and the reader may ask only for names inside the
// model's folder; every other input is read as having no folder. Each input
// is read with the renderer's limits and with small ones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "model/model.h"
#include "model/model_read.h"
#include "tools/fuzz/accepted_mesh.h"

namespace {

// A name the reader should never have asked the folder for.
bool outsideTheFolder(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return true;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find_first_of("/\\", at), path.size());
        if (path.compare(at, end - at, "..") == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ModelFolderReader folder = [data, size](const std::string& path,
                                                  std::vector<uint8_t>& bytes) -> std::string {
        if (outsideTheFolder(path)) __builtin_trap();
        bytes.assign(data, data + size);
        return {};
    };
    const ModelFolderReader none;
    const bool withFolder = size % 2 == 0;
    for (const ModelLimits limits : {ModelLimits{}, ModelLimits{16, 16}}) {
        Mesh mesh;
        const std::string why =
            readModel("model.gltf", data, size, withFolder ? folder : none, mesh, limits);
        if (!why.empty()) {
            if (!mesh.vertices.empty() || !mesh.corners.empty()) __builtin_trap();
            if (why.find('\n') != std::string::npos) __builtin_trap();
            continue;
        }
        trapUnlessAcceptedMeshHolds(mesh, limits);
        const size_t vertexCount = mesh.vertices.size(), faceCount = mesh.corners.size() / 3;
        loadMesh(mesh);
        if (renderState.faceCount != faceCount) __builtin_trap();
        computeFaceNormals();
        computeVertexNormals();
    }
    return 0;
}
