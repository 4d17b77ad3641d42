// The mesh every model reader gives (model/model_read.h): its check against
// the limits, the weld, and fitting a model to the picture.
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

// The one check of the counts against the limits, and the one wording of its
// refusals: "too many vertices (more than N)", then the same for faces; empty
// when both are within. Every reader asks it before it stores what the
// counts count, with all it has counted so far (0 for a count it has not).
inline std::string countsFault(uint64_t vertices, uint64_t faces, const ModelLimits& limits) {
    if (vertices > limits.vertices)
        return "too many vertices (more than " + std::to_string(limits.vertices) + ")";
    if (faces > limits.faces)
        return "too many faces (more than " + std::to_string(limits.faces) + ")";
    return {};
}

// Why the mesh cannot be drawn, or empty: no triangles, more vertices or
// faces than the limits (countsFault), an index out of range, a coordinate
// not finite.
std::string checkMesh(const Mesh& mesh, ModelLimits limits = {});
// Sizes the mesh arrays for a mesh that passed checkMesh and copies it in.
void loadMesh(const Mesh& mesh);
// Corners at exactly the same position (-0 and +0 alike) become one vertex,
// numbered in the order the corners first use them; a vertex no corner names
// is dropped. For the formats that store each face's corners apart (STL) or
// may repeat positions (PLY, glTF), so that the faces share their vertices and
// vertex normals as an OBJ file's do.
void weldVertices(Mesh& mesh);

// How a glTF file's buffers held in other files are read: given a path that
// the reader has checked to be relative and inside the model's folder (no
// absolute path, no "..", no URL), the file's bytes, or why they cannot be
// read. An empty function: the model has no folder (standard input, the page).
using ModelFolderReader =
    std::function<std::string(const std::string& path, std::vector<uint8_t>& bytes)>;
// The centre of a model's axis-aligned bounding box and the largest distance
// from it to a vertex, in double.
struct ModelExtent {
    double centre[3];
    double radius;
};
ModelExtent measureExtent(const Vec3* vertices, size_t count);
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
