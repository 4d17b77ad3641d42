// The formats read through assimp (PLY and STL: those of its readers that
// hold up to fuzzing; OBJ, 3DS and glTF have readers of their own), in the
// builds that link this library: the Linux render tool and viewer. It fills
// a Mesh and calls nothing of the renderer, which never links assimp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/mesh.h"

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
