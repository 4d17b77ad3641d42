// Any bytes through assimp's readers: the first byte picks the extension the
// file is read as (every one the programs hand to assimp), the rest is the
// file. The read must end without a fault of memory (in our code; assimp is
// not instrumented, but a crash in it still ends the run), a claim larger
// than the file must fail within the address-space budget, and a mesh that
// passes checkMesh must have every index in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/assimp/assimp_mesh.h"
#include "model/mesh.h"

namespace {

std::vector<std::string> allExtensions() {
    std::vector<std::string> list;
    const std::string text = assimpExtensions();
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(", ", at), text.size());
        list.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> extensions = allExtensions();
    if (size < 1 || extensions.empty()) return 0;
    const std::string& extension = extensions[data[0] % extensions.size()];
    Mesh mesh;
    const std::string why =
        readAssimpMesh(data + 1, size - 1, extension, mesh, {1u << 16, 1u << 16});
    if (!why.empty()) {
        if (!mesh.vertices.empty() || !mesh.corners.empty()) __builtin_trap();
        return 0;
    }
    if (mesh.vertices.size() > (1u << 16) || mesh.corners.size() % 3 != 0) __builtin_trap();
    if (checkMesh(mesh, {1u << 16, 1u << 16}).empty()) {
        for (const uint32_t corner : mesh.corners) {
            if (corner >= mesh.vertices.size()) __builtin_trap();
        }
    }
    return 0;
}
