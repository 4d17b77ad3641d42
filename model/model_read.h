// One model reader: from a file's name and bytes to a mesh, or the reason the
// file is refused. Every shell (the render tool, the viewer, the page, the
// node tool, the benchmarks) opens the file and hands its bytes here; the
// format is chosen, the file checked by its reader, and the mesh checked
// against the limits once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "model/model.h"

enum class ModelFormat {
    Model3ds,  // the project's own reader
    Obj,       // tinyobjloader
    Gltf,      // tinygltf: glTF 2.0, .gltf and .glb
    Module,    // a module's readers (assimp's), in the builds that have one
    Unread,    // a format this build does not read, or none it knows
};

// Readers beyond the build's own: assimp's PLY and STL in the Linux tools,
// in a module loaded only when a file needs it.
struct ModelModule {
    std::string library;                  // the readers' name in --help
    std::vector<std::string> extensions;  // what it reads, lower case, without the dot
    // Reads the bytes as a file of that extension into the mesh, which
    // readModel then checks; or says why not.
    std::function<std::string(const uint8_t* data, size_t size, const std::string& extension,
                              Mesh& mesh, ModelLimits limits)>
        read;
};
// Set by the shell, once, before any file is read; none by default.
void setModelModule(ModelModule module);

// The extensions of the formats this build reads, lower case, without the dot.
std::vector<std::string> modelExtensionsRead();

// The extension a file is read as: "3ds" for a file that starts with a 3DS
// main chunk's id (0x4D4D), "glb" for one that starts with "glTF", otherwise
// its name's, lower case; a name without one (and standard input, "-") goes
// by the content: "ply" for a PLY header, "glb" for a binary glTF header,
// "stl" for a binary STL file's size or text that starts with "solid", "gltf"
// for JSON, "obj" for text whose first statement is OBJ's; empty for none.
std::string modelExtension(const std::string& name, const uint8_t* data, size_t size);
// The reader of that extension in this build.
ModelFormat chooseModelFormat(const std::string& name, const uint8_t* data, size_t size);

// What this build reads and how it tells, for --help: lines of text, each
// ending in a new line but the last.
std::string modelFormatsHelp();

// Reads the bytes as their format: the mesh filled and checked (checkMesh,
// once), its vertices welded (weldVertices) for the formats that store
// corners apart or may repeat positions (STL, PLY, glTF), and empty returned;
// or why the file is refused, with the mesh empty: "WHAT at offset N" for
// 3DS, the reader's reason otherwise, what the file is and what the build
// reads for a format it does not read. A glTF file's buffers in other files
// come through folder (none when it is empty). Each byte is read by one
// reader, once, and nothing beyond the limits is stored.
std::string readModel(const std::string& name, const uint8_t* data, size_t size,
                      const ModelFolderReader& folder, Mesh& mesh, ModelLimits limits = {});
