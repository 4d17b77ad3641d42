// Any bytes as a file of one format read through assimp (SPINLAB_FUZZ_EXTENSION:
// one target a format). The read must end without a fault of memory (in our
// code; assimp is not instrumented, but a crash in it still ends the run) and
// without a leak (the leak sanitizer sees assimp's allocations too: a refused
// file must not leave memory behind), a claim larger than the file must fail
// within the address-space budget, and a mesh that passes checkMesh must have
// every index in range. An STL file that passes our check must be read: the
// check stands between assimp and every broken file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/assimp/assimp_mesh.h"
#include "model/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string extension = SPINLAB_FUZZ_EXTENSION;
    if (!assimpReadsExtension(extension)) __builtin_trap();
    const ModelLimits limits{1u << 16, 1u << 16};
    Mesh mesh;
    const std::string why = readAssimpMesh(data, size, extension, mesh, limits);
    if (!why.empty()) {
        if (!mesh.vertices.empty() || !mesh.corners.empty()) __builtin_trap();
        if (extension == "stl" && checkAssimpFile(data, size, extension, limits).empty())
            __builtin_trap();
        return 0;
    }
    if (mesh.vertices.size() > limits.vertices || mesh.corners.size() % 3 != 0) __builtin_trap();
    if (checkMesh(mesh, limits).empty()) {
        for (const uint32_t corner : mesh.corners) {
            if (corner >= mesh.vertices.size()) __builtin_trap();
        }
    }
    return 0;
}
