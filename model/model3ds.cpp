// The 3DS reader: one walk through the chunk tree, with a bounds check at
// every read, that follows the fixed path made for files laid out like the
// embedded torus knot. The embedded file and files from outside take the
// same walk; the records are checked as it passes them and copied once after.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "model/model_internal.h"

namespace {

static_assert(std::endian::native == std::endian::little, "3DS files are little-endian");

constexpr uint16_t CHUNK_MAIN = 0x4D4D;
constexpr uint16_t CHUNK_EDITOR = 0x3D3D;
constexpr uint16_t CHUNK_OBJECT = 0x4000;
constexpr uint16_t CHUNK_MESH = 0x4100;
constexpr uint16_t CHUNK_VERTICES = 0x4110;
constexpr uint16_t CHUNK_FACES = 0x4120;

constexpr size_t CHUNK_HEADER_BYTES = 6;  // 16-bit id, 32-bit length
constexpr size_t LIST_HEADER_BYTES = 8;   // chunk header, 16-bit count
constexpr size_t VERTEX_RECORD_BYTES = 12;
constexpr size_t FACE_RECORD_BYTES = 8;  // three indices and a flags word

uint16_t readU16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

uint32_t readU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

float readF32(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

uint16_t chunkId(const uint8_t* data, size_t p) {
    return readU16(data + p);
}
uint32_t chunkLength(const uint8_t* data, size_t p) {
    return readU32(data + p + 2);
}

// File x, y, z become stored y, z, x: a cyclic exchange keeps the winding.
Vec3 storedFrom3ds(const uint8_t* record) {
    return {readF32(record + 4), readF32(record + 8), readF32(record)};
}

}  // namespace

namespace {

// Deeper than any sound file: the walk enters main, editor, object, mesh and
// one list; only objects hidden inside face lists nest further.
constexpr int MAX_CHUNK_DEPTH = 16;

// One object's lists, as the walk found them: the records at the pointers.
struct Object3ds {
    const uint8_t* vertices;
    uint16_t vertexCount;
    const uint8_t* faces;
    uint16_t faceCount;
};

// The walk's position and the ends of the chunks it is inside, innermost last.
// Every move of the position stays inside the innermost chunk, so depth 0
// means the position is at the end of the main chunk, the end of the data.
struct Walk {
    const uint8_t* data;
    size_t p;
    size_t ends[MAX_CHUNK_DEPTH];
    int depth;
    ModelCheck fault;
};

bool fail(Walk& w, std::string what, size_t offset) {
    w.fault = {false, std::move(what), offset};
    return false;
}

void leaveFinishedChunks(Walk& w) {
    while (w.depth > 0 && w.p == w.ends[w.depth - 1]) --w.depth;
}

void advance(Walk& w, size_t bytes) {
    w.p += bytes;
    leaveFinishedChunks(w);
}

// Reads the header at the position, which must lie with its whole chunk
// inside the innermost chunk (depth > 0).
bool readHeader(Walk& w, uint16_t& id, uint32_t& length) {
    const size_t room = w.ends[w.depth - 1] - w.p;
    if (room < CHUNK_HEADER_BYTES) return fail(w, "chunk header overruns its parent", w.p);
    id = chunkId(w.data, w.p);
    length = chunkLength(w.data, w.p);
    if (length < CHUNK_HEADER_BYTES) return fail(w, "chunk shorter than its header", w.p);
    if (length > room) return fail(w, "chunk overruns its parent", w.p);
    return true;
}

// Enters the chunk at the position and moves over its first bytes.
bool enter(Walk& w, uint32_t length, size_t skipped) {
    if (w.depth == MAX_CHUNK_DEPTH) return fail(w, "chunks nested too deeply", w.p);
    w.ends[w.depth++] = w.p + length;
    advance(w, skipped);
    return true;
}

// The searches that do not look at the end of the data: here reaching it is a fault.
bool find(Walk& w, uint16_t wanted, const char* missing, uint32_t& length) {
    for (;;) {
        if (w.depth == 0) return fail(w, missing, w.p);
        uint16_t id = 0;
        if (!readHeader(w, id, length)) return false;
        if (id == wanted) return true;
        advance(w, length);
    }
}

bool walkObject(Walk& w, uint32_t objectLength, const ModelLimits& limits, int& totalVertices,
                int& totalFaces, std::vector<Object3ds>* objects) {
    const size_t nameStart = w.p + CHUNK_HEADER_BYTES;
    const size_t objectEnd = w.p + objectLength;
    const void* nul = std::memchr(w.data + nameStart, 0, objectEnd - nameStart);
    if (!nul) return fail(w, "object name not terminated", nameStart);
    const size_t nameEnd = size_t(static_cast<const uint8_t*>(nul) - w.data) + 1;
    if (!enter(w, objectLength, nameEnd - w.p)) return false;

    uint32_t length;
    if (!find(w, CHUNK_MESH, "object has no triangle mesh", length)) return false;
    if (!enter(w, length, CHUNK_HEADER_BYTES)) return false;

    if (!find(w, CHUNK_VERTICES, "mesh has no vertex list", length)) return false;
    if (length < LIST_HEADER_BYTES) return fail(w, "vertex list too short", w.p);
    const size_t vertexCountAt = w.p + CHUNK_HEADER_BYTES;
    const uint16_t vertexCount = readU16(w.data + vertexCountAt);
    if ((length - LIST_HEADER_BYTES) / VERTEX_RECORD_BYTES < vertexCount) {
        return fail(w, "vertex count overruns its chunk", vertexCountAt);
    }
    if (std::string over = countsFault(uint64_t(totalVertices) + vertexCount, 0, limits);
        !over.empty()) {
        return fail(w, std::move(over), vertexCountAt);
    }
    const size_t verticesAt = w.p + LIST_HEADER_BYTES;
    for (size_t i = 0; i < size_t(vertexCount) * 3; ++i) {
        const size_t at = verticesAt + 4 * i;
        if (!std::isfinite(readF32(w.data + at))) {
            return fail(w, "vertex coordinate not finite", at);
        }
    }
    if (!enter(w, length, LIST_HEADER_BYTES + VERTEX_RECORD_BYTES * vertexCount)) return false;

    if (!find(w, CHUNK_FACES, "mesh has no face list", length)) return false;
    if (length < LIST_HEADER_BYTES) return fail(w, "face list too short", w.p);
    const size_t faceCountAt = w.p + CHUNK_HEADER_BYTES;
    const uint16_t faceCount = readU16(w.data + faceCountAt);
    if ((length - LIST_HEADER_BYTES) / FACE_RECORD_BYTES < faceCount) {
        return fail(w, "face count overruns its chunk", faceCountAt);
    }
    if (std::string over = countsFault(0, uint64_t(totalFaces) + faceCount, limits);
        !over.empty()) {
        return fail(w, std::move(over), faceCountAt);
    }
    // An index names a vertex of its own object, so after the index offset
    // it is below the vertex count.
    const size_t facesAt = w.p + LIST_HEADER_BYTES;
    for (size_t f = 0; f < faceCount; ++f) {
        for (size_t corner = 0; corner < 3; ++corner) {
            const size_t at = facesAt + FACE_RECORD_BYTES * f + 2 * corner;
            if (readU16(w.data + at) >= vertexCount) return fail(w, "face index out of range", at);
        }
    }
    // The search goes on from just behind the last face, at whatever
    // nesting level that is: inside the face list, among its sub-chunks.
    if (!enter(w, length, LIST_HEADER_BYTES + FACE_RECORD_BYTES * faceCount)) return false;

    if (objects)
        objects->push_back({w.data + verticesAt, vertexCount, w.data + facesAt, faceCount});
    totalVertices += vertexCount;
    totalFaces += faceCount;
    return true;
}

// The one walk: the checks of every read, and each object's lists in file
// order when objects is given (left partial on a fault).
ModelCheck walk3ds(const uint8_t* data, size_t size, const ModelLimits& limits,
                   std::vector<Object3ds>* objects) {
    Walk w{data, 0, {}, 0, {true, "", 0}};
    if (size < 2 || chunkId(data, 0) != CHUNK_MAIN) return {false, "not a 3DS file", 0};
    if (size < CHUNK_HEADER_BYTES) return {false, "chunk header overruns the data", 0};
    const uint32_t mainLength = chunkLength(data, 0);
    if (mainLength < CHUNK_HEADER_BYTES) return {false, "chunk shorter than its header", 0};
    if (mainLength > size) return {false, "chunk overruns the data", 0};
    enter(w, mainLength, CHUNK_HEADER_BYTES);

    uint32_t length;
    if (!find(w, CHUNK_EDITOR, "no editor chunk", length)) return w.fault;
    if (!enter(w, length, CHUNK_HEADER_BYTES)) return w.fault;

    // The object search: chunks between objects are skipped whole.
    int totalVertices = 0;
    int totalFaces = 0;
    while (w.depth > 0) {
        uint16_t id = 0;
        if (!readHeader(w, id, length)) return w.fault;
        if (id != CHUNK_OBJECT) {
            advance(w, length);
        } else if (!walkObject(w, length, limits, totalVertices, totalFaces, objects)) {
            return w.fault;
        }
    }
    w.fault.vertexCount = totalVertices;
    w.fault.faceCount = totalFaces;
    return w.fault;
}

// The objects' vertices and faces, joined: later objects index the joint
// vertex array, so their indices are raised by the earlier vertices.
template <class Vertex, class Corner>
void copyObjects(const std::vector<Object3ds>& objects, Vertex&& vertex, Corner&& corner) {
    uint32_t indexOffset = 0;
    for (const Object3ds& o : objects) {
        for (uint16_t i = 0; i < o.vertexCount; ++i)
            vertex(storedFrom3ds(o.vertices + VERTEX_RECORD_BYTES * i));
        for (uint16_t i = 0; i < o.faceCount; ++i) {
            for (size_t k = 0; k < 3; ++k)
                corner(readU16(o.faces + FACE_RECORD_BYTES * i + 2 * k) + indexOffset);
        }
        indexOffset += o.vertexCount;
    }
}

}  // namespace

ModelCheck validateModel3ds(const uint8_t* data, size_t size, ModelLimits limits) {
    return walk3ds(data, size, limits, nullptr);
}

void loadModel3ds() {
    loadModel3dsFrom(EmbeddedModel3ds, EmbeddedModel3dsSize);
}

void loadModel3dsFrom(const uint8_t* data, size_t size) {
    std::vector<Object3ds> objects;
    const ModelCheck check = walk3ds(data, size, {}, &objects);
    if (!check.ok) {
        sizeMeshArrays(0, 0);
        return;
    }
    sizeMeshArrays(uint32_t(check.vertexCount), uint32_t(check.faceCount));
    size_t vertexWrite = 0, faceWrite = 0;
    copyObjects(
        objects, [&](const Vec3& v) { ModelVertices[vertexWrite++] = v; },
        [&](uint32_t index) { ModelFaces[faceWrite++] = index; });
}

std::string read3dsMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits) {
    mesh = {};
    std::vector<Object3ds> objects;
    const ModelCheck check = walk3ds(data, size, limits, &objects);
    if (!check.ok) return check.what + " at offset " + std::to_string(check.offset);
    mesh.vertices.reserve(size_t(check.vertexCount));
    mesh.corners.reserve(3 * size_t(check.faceCount));
    copyObjects(
        objects, [&](const Vec3& v) { mesh.vertices.push_back(v); },
        [&](uint32_t index) { mesh.corners.push_back(index); });
    return {};
}

double embeddedModelRadius() {
    static const double radius = [] {
        Mesh knot;
        read3dsMesh(EmbeddedModel3ds, EmbeddedModel3dsSize, knot);
        return measureExtent(knot.vertices.data(), knot.vertices.size()).radius;
    }();
    return radius;
}
