// Inside model/: the embedded file's own entry, for the model tests (the
// programs read it through loadModel3dsFrom), and the readers of each format
// that readModel (model/model_read.h) chooses between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/mesh.h"
#include "model/model.h"

// Reads the embedded file into ModelVertices / ModelFaces / the counts.
void loadModel3ds();

// Each reader returns why the file is refused, or empty with the mesh filled;
// the mesh is checked (checkMesh) by readModel, once, not here. Each stores
// nothing beyond the limits: it refuses a file whose counts pass them
// (countsFault) before it copies what they count.

// A 3DS file through the walk of validateModel3ds: "WHAT at offset N".
std::string read3dsMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits = {});

// An OBJ file through tinyobjloader: its vertices (axes by storedFromYUp)
// and its faces, polygons as fans from their first corner; materials,
// normals and texture coordinates are ignored.
std::string readObjMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits = {});

// A glTF 2.0 file through tinygltf: binary (GLB) when it starts with "glTF",
// JSON (.gltf) otherwise, its buffers from the bytes, data: URIs or the
// folder. The nodes of its scene (the default one, else the first, else
// every node that is no node's child) are walked here, each node once and at
// most 1000 deep, their transforms composed in double; every triangle
// primitive (triangles, strips, fans) of every placed mesh is read, points
// and lines are not drawn. Every accessor is checked to lie inside its buffer
// view and every view inside its buffer before a byte is read. Materials,
// normals, textures and images are ignored. Axes by storedFromYUp.
std::string readGltfMesh(const uint8_t* data, size_t size, const ModelFolderReader& folder,
                         Mesh& mesh, ModelLimits limits = {});
