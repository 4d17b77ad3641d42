#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/model.h"
#include "model/model_internal.h"

namespace {

bool sameBits(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameValue(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

testing::AssertionResult bitsEqual(const Vec3& got, const Vec3& want) {
    if (sameBits(got, want)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", "
           << want.y << ", " << want.z << ")";
}

// Each vertex v scans all faces, adding the normal of a face at its first
// corner equal to v; the reference the single-pass version must match.
void literalVertexNormals(Vec3* out) {
    for (uint32_t v = 0; v < renderState.vertexCount; ++v) {
        Vec3 sum = {0.0f, 0.0f, 0.0f};
        uint32_t count = 0;
        for (uint32_t f = 0; f < renderState.faceCount; ++f) {
            const uint32_t* face = &ModelFaces[3 * f];
            if (face[0] == v || face[1] == v || face[2] == v) {
                sum.x = float(double(sum.x) + FaceNormals[f].x);
                sum.y = float(double(sum.y) + FaceNormals[f].y);
                sum.z = float(double(sum.z) + FaceNormals[f].z);
                ++count;
            }
        }
        out[v] = {float(sum.x / double(count)), float(sum.y / double(count)),
                  float(sum.z / double(count))};
        vecNormalize(out[v]);
    }
}

// A mesh of `vertices` zeroed vertices and the faces of `indices`, with room
// for `faceRoom` faces (the faces past the indices hold the terminator and
// zeros).
void setFaces(uint32_t vertices, const std::vector<uint32_t>& indices, uint32_t faceRoom = 0) {
    const uint32_t faces = uint32_t(indices.size() / 3);
    sizeMeshArrays(vertices, std::max(faces, faceRoom));
    std::copy(indices.begin(), indices.end(), ModelFaces.begin());
    ModelFaces[indices.size()] = FACE_TERMINATOR;
    renderState.faceCount = faces;
}

Vec3 normalized(Vec3 v) {
    vecNormalize(v);
    return v;
}

TEST(VectorOps, NormalizeDividesByTheLengthAndStoresAZeroOrNanLength) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 in, want;
    };
    const Case cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-0.0f, 0, 0}, {0, 0, 0}},  // +0 in all three, not -0
        {{0, -0.0f, -0.0f}, {0, 0, 0}},
        // In float arithmetic x would come out one place higher.
        {{1, 4, 0}, {float(1 / std::sqrt(17.0)), float(4 / std::sqrt(17.0)), 0}},
        {{1e-30f, 0, 0}, {1, 0, 0}},  // squares underflow in float, not in double
    };
    for (const Case& c : cases) {
        Vec3 v = c.in;
        vecNormalize(v);
        EXPECT_TRUE(bitsEqual(v, c.want)) << c.in.x << ", " << c.in.y << ", " << c.in.z;
    }
    Vec3 v = {nan, 1, 1};
    vecNormalize(v);
    EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z));
}

TEST(VectorOps, CrossAndDotCarryDoubleAndRoundOnce) {
    // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24 is a float; in float the square loses 2^-24.
    const float a = 1.0f + 0x1p-12f;
    Vec3 out;
    vecCross({0, a, 1}, {0, 1, a}, out);
    EXPECT_TRUE(bitsEqual(out, {0x1p-11f + 0x1p-24f, 0, 0}));

    // Summed as x + (y + z): the two small terms survive together.
    EXPECT_EQ(vecDot({1, 1, 1}, {1, 0x1p-53f, 0x1p-53f}), 1.0 + 0x1p-52);

    vecSub({1, 2, 3}, {0.5f, 4, 3}, out);
    EXPECT_TRUE(bitsEqual(out, {-0.5f, 2, 0}));
}

TEST(MeshNormals, FaceNormalIsTheUnitCrossOfItsEdgesUpToTheTerminator) {
    setFaces(4, {0, 1, 2, 0, 2, 1, 1, 1, 3}, 9);
    ModelVertices[0] = {0, 0, 0};
    ModelVertices[1] = {1, 0, 0};
    ModelVertices[2] = {0, 1, 0};
    ModelVertices[3] = {0, 0, 5};
    renderState.faceCount = 9;  // a wrong count: the terminator ends the pass
    const Vec3 untouched = {7, 7, 7};
    FaceNormals[3] = untouched;
    computeFaceNormals();
    EXPECT_TRUE(sameValue(FaceNormals[0], {0, 0, 1}));
    EXPECT_TRUE(sameValue(FaceNormals[1], {0, 0, -1}));
    EXPECT_TRUE(sameValue(FaceNormals[2], {0, 0, 0}));  // zero area
    EXPECT_TRUE(bitsEqual(FaceNormals[3], untouched));
}

// The pass composes the vector operations; inlined together they must still
// round every stored result to float before it is reused.
TEST(MeshNormals, KnotFaceNormalsEqualTheVectorOpsStepByStep) {
    loadModel3ds();
    computeFaceNormals();
    for (uint32_t f = 0; f < renderState.faceCount; ++f) {
        const uint32_t* face = &ModelFaces[3 * f];
        Vec3 e1, e2, n;
        vecSub(ModelVertices[face[0]], ModelVertices[face[1]], e1);
        vecSub(ModelVertices[face[1]], ModelVertices[face[2]], e2);
        vecCross(e1, e2, n);
        vecNormalize(n);
        ASSERT_TRUE(bitsEqual(FaceNormals[f], n)) << "face " << f;
    }
}

TEST(MeshNormals, VertexNormalIsTheNormalisedMeanOfItsFaces) {
    setFaces(4, {0, 1, 2, 2, 1, 3});
    const Vec3 g = {0.6f, 0, 0.8f}, h = {0, 0.28f, 0.96f};
    FaceNormals[0] = g;
    FaceNormals[1] = h;
    computeVertexNormals();
    const Vec3 mean = {float(double(g.x + h.x) / 2), float(double(g.y + h.y) / 2),
                       float(double(g.z + h.z) / 2)};
    EXPECT_TRUE(bitsEqual(VertexNormals[0], normalized(g)));
    EXPECT_TRUE(bitsEqual(VertexNormals[1], normalized(mean)));
    EXPECT_TRUE(bitsEqual(VertexNormals[2], normalized(mean)));
    EXPECT_TRUE(bitsEqual(VertexNormals[3], normalized(h)));
}

TEST(MeshNormals, SinglePassMatchesTheVertexByVertexScanOnTheEmbeddedKnot) {
    loadModel3ds();
    computeFaceNormals();
    std::vector<Vec3> want(renderState.vertexCount);
    literalVertexNormals(want.data());
    computeVertexNormals();
    EXPECT_EQ(std::memcmp(want.data(), VertexNormals.data(), want.size() * sizeof(Vec3)), 0);
}

// Face normals set by hand so a face repeating a vertex weighs in: counted
// twice, vertex 1 would lean towards h. Vertex 4 is used by no face and an
// index past the vertex count belongs to none.
TEST(MeshNormals, SinglePassMatchesTheScanWhenAFaceRepeatsAVertex) {
    setFaces(5, {0, 1, 2, 1, 1, 3, 3, 2, 1, 0, 2, 9});
    FaceNormals[0] = {0.6f, 0, 0.8f};
    FaceNormals[1] = {0, 0.28f, 0.96f};
    FaceNormals[2] = {0.1f, 0.7f, 0.1f};
    FaceNormals[3] = {-0.3f, 0.2f, 0.9f};
    Vec3 want[5];
    literalVertexNormals(want);
    computeVertexNormals();
    EXPECT_EQ(std::memcmp(want, VertexNormals.data(), sizeof want), 0);
    const Vec3 hTwice = normalized({0.7f, 1.26f, 2.82f});
    EXPECT_LT(vecDot(VertexNormals[1], hTwice), 0.999);
}

}  // namespace
