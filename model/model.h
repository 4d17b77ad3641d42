// Model subsystem: the model readers (3DS here; OBJ, glTF and the module's
// formats behind model/model_read.h), the embedded knot, vector operations
// and mesh normals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/state.h"

// The torus knot, linked into the program at build time.
extern const uint8_t EmbeddedModel3ds[];
extern const size_t EmbeddedModel3dsSize;

// The most vertices and faces a model may have in all its objects together.
struct ModelLimits {
    uint32_t vertices = MAX_MODEL_VERTICES;
    uint32_t faces = MAX_MODEL_FACES;
};

// Reads a 3DS file into ModelVertices / ModelFaces / the counts, by the same
// checked walk as validateModel3ds; a file that fails it gives the empty
// model (the counts 0, the face terminator alone).
void loadModel3dsFrom(const uint8_t* data, size_t size);

struct ModelCheck {
    bool ok;
    std::string what;  // empty when ok
    size_t offset;     // byte offset of the fault
    // When ok: the vertices and faces of all objects, as loadModel3dsFrom
    // counts them.
    int vertexCount = 0;
    int faceCount = 0;
};
// The walk of loadModel3dsFrom without the copy: every chunk header, count,
// coordinate and index it would read checked against the data and the limits.
ModelCheck validateModel3ds(const uint8_t* data, size_t size, ModelLimits limits = {});

void vecSub(const Vec3& from, const Vec3& to, Vec3& out);
void vecCross(const Vec3& a, const Vec3& b, Vec3& out);
void vecNormalize(Vec3& v);
double vecDot(const Vec3& a, const Vec3& b);

void computeFaceNormals();
void computeVertexNormals();
