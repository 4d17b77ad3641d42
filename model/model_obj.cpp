// OBJ files through tinyobjloader's streaming reader: each vertex and face
// line reaches a callback as it is parsed, so nothing but the mesh itself is
// kept, and the mesh stops growing at the limits. Material libraries are
// never opened (no material reader is given), so no file is read but the
// bytes handed in.
#include <cmath>
#include <istream>
#include <streambuf>

#include "model/mesh.h"

// The library's one definition in this library.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace {

// The bytes as a stream, without copying them.
class ByteStream : public std::streambuf {
  public:
    ByteStream(const uint8_t* data, size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

struct ObjRead {
    ObjRead(Mesh& m, ModelLimits l) : mesh(m), limits(l) {}
    Mesh& mesh;
    ModelLimits limits;
    uint64_t vertexLines = 0;  // every v line, also beyond the limit
    uint64_t faceLines = 0;    // every f line with at least one corner
    uint64_t triangles = 0;
    // The first fault; once set, nothing more is stored.
    std::string fault;
    // The largest forward index (1-based) and its face, checked at the end,
    // when the vertex count is known.
    int64_t largestIndex = 0;
    uint64_t largestIndexFace = 0;
};

void takeVertex(void* user, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z,
                tinyobj::real_t) {
    ObjRead& r = *static_cast<ObjRead*>(user);
    ++r.vertexLines;
    if (!r.fault.empty()) return;
    if (r.vertexLines > r.limits.vertices) {
        r.fault = "too many vertices (more than " + std::to_string(r.limits.vertices) + ")";
        return;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        r.fault =
            "vertex " + std::to_string(r.vertexLines) + " has a coordinate that is not finite";
        return;
    }
    r.mesh.vertices.push_back(storedFromYUp(x, y, z));
}

// A relative index (negative) counts back from the vertices read so far; 0
// names no vertex.
void takeFace(void* user, tinyobj::index_t* corners, int count) {
    ObjRead& r = *static_cast<ObjRead*>(user);
    ++r.faceLines;
    if (!r.fault.empty() || count < 3) return;  // points and lines are not drawn
    auto face = [&] { return "face " + std::to_string(r.faceLines); };
    r.triangles += uint64_t(count) - 2;
    if (r.triangles > r.limits.faces) {
        r.fault = "too many faces (more than " + std::to_string(r.limits.faces) + ")";
        return;
    }
    auto resolve = [&](int raw, uint32_t& index) {
        if (raw == 0) {
            r.fault = face() + " names vertex 0";
            return false;
        }
        if (raw < 0) {
            const int64_t back = int64_t(r.vertexLines) + raw;
            if (back < 0) {
                r.fault = face() + " names vertex " + std::to_string(raw) + " of " +
                          std::to_string(r.vertexLines) + " before it";
                return false;
            }
            index = uint32_t(back);
            return true;
        }
        if (raw > r.largestIndex) {
            r.largestIndex = raw;
            r.largestIndexFace = r.faceLines;
        }
        index = uint32_t(raw - 1);
        return true;
    };
    uint32_t first, previous, next;
    if (!resolve(corners[0].vertex_index, first) || !resolve(corners[1].vertex_index, previous))
        return;
    // A fan from the first corner.
    for (int k = 2; k < count; ++k, previous = next) {
        if (!resolve(corners[k].vertex_index, next)) return;
        r.mesh.corners.insert(r.mesh.corners.end(), {first, previous, next});
    }
}

}  // namespace

std::string readObjMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits) {
    mesh = {};
    ObjRead r{mesh, limits};
    tinyobj::callback_t callbacks;
    callbacks.vertex_cb = takeVertex;
    callbacks.index_cb = takeFace;
    ByteStream bytes(data, size);
    std::istream in(&bytes);
    std::string warnings, errors;
    const bool parsed =
        tinyobj::LoadObjWithCallback(in, callbacks, &r, nullptr, &warnings, &errors);
    if (!r.fault.empty()) {
        mesh = {};
        return r.fault;
    }
    if (!parsed) {
        mesh = {};
        const std::string why = errors.substr(0, errors.find('\n'));
        return why.empty() ? "not an OBJ file" : why;
    }
    if (uint64_t(r.largestIndex) > r.vertexLines) {
        const std::string why = "face " + std::to_string(r.largestIndexFace) + " names vertex " +
                                std::to_string(r.largestIndex) + " of " +
                                std::to_string(r.vertexLines);
        mesh = {};
        return why;
    }
    std::string why = checkMesh(mesh, limits);
    if (!why.empty()) mesh = {};
    return why;
}
