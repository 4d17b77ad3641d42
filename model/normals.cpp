// Vector operations and the face and vertex normals of the model. Every
// operation carries its arithmetic in double and rounds each stored result
// once to float.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"

void vecSub(const Vec3& from, const Vec3& to, Vec3& out) {
    const double x = double(to.x) - from.x;
    const double y = double(to.y) - from.y;
    const double z = double(to.z) - from.z;
    out = {float(x), float(y), float(z)};
}

void vecCross(const Vec3& a, const Vec3& b, Vec3& out) {
    const double x = double(a.y) * b.z - double(a.z) * b.y;
    const double y = double(a.z) * b.x - double(a.x) * b.z;
    const double z = double(a.x) * b.y - double(a.y) * b.x;
    out = {float(x), float(y), float(z)};
}

void vecNormalize(Vec3& v) {
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // A zero or not-a-number length is stored as it is: (-0, 0, 0) becomes +0.
    if (length == 0.0 || std::isnan(length)) {
        v = {float(length), float(length), float(length)};
        return;
    }
    v = {float(v.x / length), float(v.y / length), float(v.z / length)};
}

double vecDot(const Vec3& a, const Vec3& b) {
    return double(a.x) * b.x + (double(a.y) * b.y + double(a.z) * b.z);
}

void computeFaceNormals() {
    const size_t faceCount = std::min<size_t>(renderState.faceCount, FaceNormals.size());
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t* face = &ModelFaces[3 * f];
        if (face[0] == FACE_TERMINATOR) break;
        const Vec3& p = ModelVertices[face[0]];
        const Vec3& q = ModelVertices[face[1]];
        const Vec3& r = ModelVertices[face[2]];
        Vec3 e1, e2;
        vecSub(p, q, e1);
        vecSub(q, r, e2);
        vecCross(e1, e2, FaceNormals[f]);
        vecNormalize(FaceNormals[f]);
    }
}

namespace {

// Per-vertex running sums and face counts of computeVertexNormals, sized
// with the model.
std::vector<Vec3> NormalSums;
std::vector<uint32_t> NormalFaceCounts;

void addFaceNormal(uint32_t vertex, const Vec3& normal) {
    Vec3& sum = NormalSums[vertex];
    sum = {float(double(sum.x) + normal.x), float(double(sum.y) + normal.y),
           float(double(sum.z) + normal.z)};
    ++NormalFaceCounts[vertex];
}

}  // namespace

// One pass over the faces in face order: each vertex's float sum takes its
// faces in the same order, and each face once, as a vertex-by-vertex scan of
// all faces would, so the rounding is the same.
void computeVertexNormals() {
    // The counts never exceed the arrays for a loaded model; the clamps keep
    // any other from writing past them.
    const uint32_t vertexCount =
        static_cast<uint32_t>(std::min<size_t>(renderState.vertexCount, VertexNormals.size()));
    const size_t faceCount = std::min<size_t>(renderState.faceCount, FaceNormals.size());
    NormalSums.assign(vertexCount, Vec3{0.0f, 0.0f, 0.0f});
    NormalFaceCounts.assign(vertexCount, 0);
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t a = ModelFaces[3 * f];
        const uint32_t b = ModelFaces[3 * f + 1];
        const uint32_t c = ModelFaces[3 * f + 2];
        // An index at or past the vertex count belongs to no vertex.
        if (a < vertexCount) addFaceNormal(a, FaceNormals[f]);
        if (b < vertexCount && b != a) addFaceNormal(b, FaceNormals[f]);
        if (c < vertexCount && c != a && c != b) addFaceNormal(c, FaceNormals[f]);
    }
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // A vertex of no face divides 0 by 0: a not-a-number normal that no face looks up.
        const double count = NormalFaceCounts[v];
        const Vec3& sum = NormalSums[v];
        VertexNormals[v] = {float(sum.x / count), float(sum.y / count), float(sum.z / count)};
        vecNormalize(VertexNormals[v]);
    }
}
