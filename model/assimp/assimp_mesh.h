// The formats read through assimp (PLY and STL: those of its readers that
// hold up to fuzzing; OBJ, 3DS and glTF have readers of their own), in the
// Linux builds that have assimp: the render tool and the viewer load it as a
// module (spinlab-assimp.so) when a file needs it, the tests and benchmarks
// link it. It fills a Mesh and calls nothing of the renderer, which never
// links assimp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/mesh.h"

// The formats handed to assimp: those whose readers have held up to the
// fuzz lane (tools/fuzz/fuzz_model_assimp_format.cpp), each behind the
// strict check of checkAssimpFile. Its other readers are left out: fuzzed,
// several crash or never stop on a broken file within seconds. Its glTF 2.0
// reader is one (a deep node chain or JSON overflows its stack): glTF has a
// reader of its own in model/.
inline constexpr const char* ASSIMP_FORMATS[] = {"ply", "stl"};

// True when files of this extension (lower case, without the dot) are read
// through assimp.
bool assimpReadsExtension(const std::string& extension);
// Those extensions, in assimp's order, separated by ", ".
std::string assimpExtensions();
// What a file of that extension passes before assimp sees it: the PLY
// header and records, the STL structure and counts. Empty, or why not.
std::string checkAssimpFile(const uint8_t* data, size_t size, const std::string& extension,
                            ModelLimits limits = {});
// Reads the bytes as a file of that extension: every mesh of every node, by
// the nodes' transforms, polygons as fans from their first corner, points
// and lines left out, axes by storedFromYUp. Returns why the file is
// refused (checkAssimpFile's reason, or assimp's in the words of the other
// readers), or empty with the mesh filled (check it with checkMesh).
// Nothing beyond the limits is stored, and no other file is opened.
std::string readAssimpMesh(const uint8_t* data, size_t size, const std::string& extension,
                           Mesh& mesh, ModelLimits limits = {});

// What the module gives the program that loads it: its entry,
// ASSIMP_MODULE_ENTRY, returns this. The version changes with the layout, so
// that a program never calls a module of another build.
struct AssimpModule {
    int version;
    std::string (*read)(const uint8_t* data, size_t size, const std::string& extension, Mesh& mesh,
                        ModelLimits limits);
};
constexpr int ASSIMP_MODULE_VERSION = 1;
constexpr char ASSIMP_MODULE_ENTRY[] = "spinlabAssimpModule";
using AssimpModuleEntry = const AssimpModule* (*)();
// Where the module lies, from the folder of the program that loads it: the
// build tree puts it there for the programs in tools/ and app/, and the
// package for those in bin/.
constexpr char ASSIMP_MODULE_PATH[] = "../lib/spinlab/spinlab-assimp.so";
