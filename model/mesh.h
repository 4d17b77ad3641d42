// The models of the readers other than the 3DS reader (OBJ here, the formats
// of model/assimp/ in the builds that have it): a mesh in memory, checked,
// then put into the mesh arrays; and fitting a model to the picture.
#pragma once

#include <cstddef>
#include <cstdint>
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

// An OBJ file through tinyobjloader: its vertices (axes by storedFromYUp)
// and its faces, polygons as fans from their first corner; materials,
// normals and texture coordinates are ignored. Returns why the file was
// refused, or empty with the mesh filled and checked (checkMesh). Nothing
// beyond the limits is stored.
std::string readObjMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits = {});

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
