// The models of the readers other than the 3DS reader (OBJ and glTF here, the
// formats of model/assimp/ in the builds that have it): a mesh in memory,
// checked, then put into the mesh arrays; and fitting a model to the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "state/state.h"

// A model as a reader gives it: the stored vertices and three vertex indices
// per triangle.
struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> corners;
};

// A half turn about x: a y-up file's model stands upright on the screen,
// whose y runs down, and keeps its handedness (the winding, so the normals).
inline Vec3 storedFromYUp(float x, float y, float z) {
    return {x, -y, -z};
}

// Why the mesh cannot be drawn, or empty: no triangles, more vertices or
// faces than the limits, an index out of range, a coordinate not finite.
std::string checkMesh(const Mesh& mesh, ModelLimits limits = {});
// Sizes the mesh arrays for a mesh that passed checkMesh and copies it in.
void loadMesh(const Mesh& mesh);
// Corners at exactly the same position (-0 and +0 alike) become one vertex,
// numbered in the order the corners first use them; a vertex no corner names
// is dropped. For the formats that store each face's corners apart (STL) or
// may repeat positions (PLY, glTF), so that the faces share their vertices and
// vertex normals as an OBJ file's do.
void weldVertices(Mesh& mesh);

// An OBJ file through tinyobjloader: its vertices (axes by storedFromYUp)
// and its faces, polygons as fans from their first corner; materials,
// normals and texture coordinates are ignored. Returns why the file was
// refused, or empty with the mesh filled and checked (checkMesh). Nothing
// beyond the limits is stored.
std::string readObjMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits = {});

// How a glTF file's buffers held in other files are read: given a path that
// the reader has checked to be relative and inside the model's folder (no
// absolute path, no "..", no URL), the file's bytes, or why they cannot be
// read. An empty function: the model has no folder (standard input, the page).
using ModelFolderReader =
    std::function<std::string(const std::string& path, std::vector<uint8_t>& bytes)>;
// A glTF 2.0 file through tinygltf: binary (GLB) when it starts with "glTF",
// JSON (.gltf) otherwise, its buffers from the bytes, data: URIs or the
// folder. The nodes of its scene (the default one, else the first, else
// every node that is no node's child) are walked here, each node once and at
// most 1000 deep, their transforms composed in double; every triangle
// primitive (triangles, strips, fans) of every placed mesh is read, points
// and lines are not drawn. Every accessor is checked to lie inside its buffer
// view and every view inside its buffer before a byte is read. Materials,
// normals, textures and images are ignored. Axes by storedFromYUp. Returns
// why the file was refused, or empty with the mesh filled and checked.
std::string readGltfMesh(const uint8_t* data, size_t size, const ModelFolderReader& folder,
                         Mesh& mesh, ModelLimits limits = {});

// The centre of a model's axis-aligned bounding box and the largest distance
// from it to a vertex, in double.
struct ModelExtent {
    double centre[3];
    double radius;
};
ModelExtent measureExtent(const Vec3* vertices, size_t count);
// The same for the vertices of a 3DS file that passed validateModel3ds, as
// loadModel3dsFrom would store them, without loading it.
ModelExtent measureModel3ds(const uint8_t* data, size_t size);
// The embedded knot's radius.
double embeddedModelRadius();
// The share of the picture's shorter side, in percent, that a fitted model's
// bounding sphere fills at the starting zoom.
constexpr int FIT_PERCENT = 90;
// The radius a fitted model takes in a width x height picture: its sphere,
// projected at INITIAL_ZOOM (whose scale follows the height), is
// FIT_PERCENT of the shorter side across. 67.5 in every picture at least as
// wide as high.
double fitRadius(int32_t width, int32_t height);
// Moves the extent's centre to the origin and scales by radius / extent's
// radius (above 0): each coordinate becomes float((double(v) - centre) * f).
// from and to may be the same array.
void fitVertices(const Vec3* from, Vec3* to, size_t count, const ModelExtent& extent,
                 double radius);
