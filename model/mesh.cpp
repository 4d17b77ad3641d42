// The mesh every reader gives: its check, the weld, and the fit to the
// picture.
#include "model/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/model_internal.h"

namespace {

// measureExtent's two passes over the same vertices, for any vertex source:
// the box, then the distances from its centre.
class ExtentMeasure {
  public:
    void box(const Vec3& v) {
        const float c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            low_[k] = std::min(low_[k], c[k]);
            high_[k] = std::max(high_[k], c[k]);
        }
        any_ = true;
    }
    void startDistances() {
        for (int k = 0; k < 3; ++k)
            extent_.centre[k] = any_ ? (double(low_[k]) + double(high_[k])) / 2 : 0.0;
    }
    // Squares are compared: the square root is monotonic and correctly
    // rounded, so the root of the largest is the largest root.
    void distance(const Vec3& v) {
        const double dx = double(v.x) - extent_.centre[0], dy = double(v.y) - extent_.centre[1],
                     dz = double(v.z) - extent_.centre[2];
        largestSquare_ = std::max(largestSquare_, dx * dx + dy * dy + dz * dz);
    }
    ModelExtent result() {
        extent_.radius = std::sqrt(largestSquare_);
        return extent_;
    }

  private:
    float low_[3] = {INFINITY, INFINITY, INFINITY};
    float high_[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool any_ = false;
    double largestSquare_ = 0;
    ModelExtent extent_{};
};

}  // namespace

std::string checkMesh(const Mesh& mesh, ModelLimits limits) {
    const size_t vertexCount = mesh.vertices.size();
    if (mesh.corners.size() % 3 != 0) return "a face without three corners";
    const size_t faceCount = mesh.corners.size() / 3;
    if (std::string over = countsFault(vertexCount, faceCount, limits); !over.empty()) return over;
    if (faceCount == 0) return "no triangles";
    for (size_t i = 0; i < mesh.corners.size(); ++i) {
        if (mesh.corners[i] >= vertexCount) {
            return "face " + std::to_string(i / 3 + 1) + " names vertex " +
                   std::to_string(size_t(mesh.corners[i]) + 1) + " of " +
                   std::to_string(vertexCount);
        }
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        const Vec3& v = mesh.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return "vertex " + std::to_string(i + 1) + " has a coordinate that is not finite";
    }
    return {};
}

// Indices are copied unchecked and counts narrowed to 32 bits, so the mesh should have passed
// checkMesh first.
void loadMesh(const Mesh& mesh) {
    const uint32_t faceCount = uint32_t(mesh.corners.size() / 3);
    sizeMeshArrays(uint32_t(mesh.vertices.size()), faceCount);
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!mesh.vertices.empty()) {
        std::memcpy(ModelVertices.data(), mesh.vertices.data(),
                    mesh.vertices.size() * sizeof(Vec3));
    }
    if (!mesh.corners.empty()) {
        std::memcpy(ModelFaces.data(), mesh.corners.data(), mesh.corners.size() * sizeof(uint32_t));
    }
}

void weldVertices(Mesh& mesh) {
    // An open-addressed table of the welded vertices' numbers, a power of two
    // at least twice the vertices, so that probes stay short. A position's key
    // is its bits with -0 made +0 (x + 0 is +0 for either zero), so that the
    // equal positions meet in one chain.
    constexpr uint32_t EMPTY = UINT32_MAX;
    size_t slots = 2;
    while (slots < 2 * mesh.vertices.size()) slots <<= 1;
    std::vector<uint32_t> table(slots, EMPTY);
    std::vector<Vec3> welded;
    welded.reserve(mesh.vertices.size());
    auto bits = [](float f) {
        const float positive = f + 0.0f;
        uint32_t b;
        std::memcpy(&b, &positive, sizeof b);
        return uint64_t(b);
    };
    for (uint32_t& corner : mesh.corners) {
        const Vec3 v = mesh.vertices[corner];
        uint64_t h = bits(v.x) * 0x9E3779B97F4A7C15u ^ bits(v.y) * 0xC2B2AE3D27D4EB4Fu ^
                     bits(v.z) * 0x165667B19E3779F9u;
        size_t slot = size_t(h ^ (h >> 29)) & (slots - 1);
        while (table[slot] != EMPTY) {
            const Vec3& w = welded[table[slot]];
            if (w.x == v.x && w.y == v.y && w.z == v.z) break;
            slot = (slot + 1) & (slots - 1);
        }
        if (table[slot] == EMPTY) {
            table[slot] = uint32_t(welded.size());
            welded.push_back(v);
        }
        corner = table[slot];
    }
    mesh.vertices.swap(welded);
}

// Takes two passes, since distances start only after the box has taken in every vertex.
ModelExtent measureExtent(const Vec3* vertices, size_t count) {
    ExtentMeasure measure;
    for (size_t i = 0; i < count; ++i) measure.box(vertices[i]);
    measure.startDistances();
    for (size_t i = 0; i < count; ++i) measure.distance(vertices[i]);
    return measure.result();
}

double fitRadius(int32_t width, int32_t height) {
    // 450 * 90 / 200 / 3 = 67.5 exactly; the share of the shorter side is 1
    // where the width is the larger.
    const double landscape = double(SCREEN_HEIGHT) * FIT_PERCENT / 200 / INITIAL_ZOOM;
    return width >= height ? landscape : landscape * width / height;
}

void fitVertices(const Vec3* from, Vec3* to, size_t count, const ModelExtent& extent,
                 double radius) {
    const double f = radius / extent.radius;
    const double* c = extent.centre;
    for (size_t i = 0; i < count; ++i) {
        const Vec3 v = from[i];
        to[i] = {float((double(v.x) - c[0]) * f), float((double(v.y) - c[1]) * f),
                 float((double(v.z) - c[2]) * f)};
    }
}
