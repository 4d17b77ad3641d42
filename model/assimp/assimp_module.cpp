// The module's entry: the one symbol spinlab-assimp.so exports.
#include "model/assimp/assimp_mesh.h"

extern "C" __attribute__((visibility("default"))) const AssimpModule* spinlabAssimpModule() {
    static const AssimpModule module = {ASSIMP_MODULE_VERSION, readAssimpMesh};
    return &module;
}
