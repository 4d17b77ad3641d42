// The model files from outside: the OBJ reader, the checks every non-3DS
// mesh passes, the choice of format, the fit to the picture, and the
// bunny of the npm test data through all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/model_file.h"
#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/modes.h"
#include "lighting/lighting.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/model_internal.h"
#include "model/model_read.h"
#include "state/state.h"
#include "tests/support/bunny.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Compares the bytes of all three floats, so +0 and -0 count as different. The half turn makes -0
// out of every 0 in the file's y and z, and == would not notice if the sign were lost.
bool sameBits(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Mesh readObj(const std::string& text, std::string& why, ModelLimits limits = {}) {
    Mesh mesh;
    const std::vector<uint8_t> bytes = bytesOf(text);
    why = readModel("model.obj", bytes.data(), bytes.size(), {}, mesh, limits);
    return mesh;
}

struct GoodObj {
    const char* what;
    const char* text;
    std::vector<Vec3> fileVertices;  // as the file has them, y up
    // Three entries for each triangle in drawing order, counted from 0, while the indices in the
    // text count from 1.
    std::vector<uint32_t> corners;
};

TEST(ObjReader, ReadsVerticesHalfTurnedAboutXAndFacesAsFans) {
    const std::vector<Vec3> three = {{1, 2, 3}, {4, 5, 6}, {7, 8, -9}};
    const std::vector<Vec3> five = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
    const GoodObj cases[] = {
        {"a triangle", "v 1 2 3\nv 4 5 6\nv 7 8 -9\nf 1 2 3\n", three, {0, 1, 2}},
        {"a quad and a pentagon are fans from their first corner",
         "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\nf 1 2 3 4\nf 5 4 3 2 1\n",
         five,
         {0, 1, 2, 0, 2, 3, 4, 3, 2, 4, 2, 1, 4, 1, 0}},
        {"relative indices count back from the vertices read so far",
         "v 1 2 3\nv 4 5 6\nf -2 -1 1\nv 7 8 -9\nf -1 -3 -2\n",
         three,
         {0, 1, 0, 2, 0, 1}},
        {"a face may name a vertex that comes after it",
         "v 1 2 3\nf 1 2 3\nv 4 5 6\nv 7 8 -9\n",
         three,
         {0, 1, 2}},
        {"texture and normal indices, comments, names and materials are ignored",
         "# a comment\r\nmtllib none.mtl\r\no thing\r\ng part\r\nusemtl red\r\n"
         "v 1 2 3\r\nvt 0 0\r\nvn 0 0 1\r\nv 4 5 6 1.0\r\n  v 7 8 -9\r\n"
         "f 1/1/1 2/1/1 3//1\r\ns off\r\n",
         three,
         {0, 1, 2}},
        {"a weight or a colour after the position is ignored",
         "v 1 2 3 0.5\nv 4 5 6 1 0 0\nv 7 8 -9 1 0.5 0.25 1\nf 1 2 3\n",
         three,
         {0, 1, 2}},
        {"points, lines and two-corner faces are not drawn",
         "v 1 2 3\nv 4 5 6\nv 7 8 -9\np 1\nl 1 2\nf 1 2\nf 3 2 1\n",
         three,
         {2, 1, 0}},
    };
    for (const GoodObj& c : cases) {
        std::string why;
        const Mesh mesh = readObj(c.text, why);
        ASSERT_EQ(why, "") << c.what;
        ASSERT_EQ(mesh.vertices.size(), c.fileVertices.size()) << c.what;
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const Vec3& f = c.fileVertices[i];
            EXPECT_TRUE(sameBits(mesh.vertices[i], Vec3{f.x, -f.y, -f.z})) << c.what << " " << i;
        }
        EXPECT_EQ(mesh.corners, c.corners) << c.what;
    }
}

TEST(ObjReader, RefusesWhatCannotBeDrawnWithAReasonAndKeepsNothing) {
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct {
        std::string text;
        ModelLimits limits;
        std::string why;
    } cases[] = {
        {"", {}, "no triangles"},
        {"not a model at all\n", {}, "no triangles"},
        {three + "l 1 2 3\n", {}, "no triangles"},
        {three + "f 1 2 4\n", {}, "line 4: face 1 names vertex 4 of 3"},
        {three + "f 1 2 3\nf 1 9 2\nf 7 1 2\n", {}, "line 5: face 2 names vertex 9 of 3"},
        {three + "f 0 1 2\n", {}, "line 4: face 1 names vertex 0"},
        {three + "f 1 2 3\nf -4 -1 -2\n", {}, "line 5: face 2 names vertex -4 of 3 before it"},
        {"v 0 0 1e39\n" + three + "f 1 2 3\n",
         {},
         "line 1: vertex 1 has a coordinate that is not finite: \"1e39\""},
        {three + "v 1" + std::string(400, '0') + " 0 0\nf 1 2 3\n",
         {},
         "line 4: vertex 4 has a coordinate that is not finite: \"1" + std::string(31, '0') +
             "...\""},
        {three + "v 1 1 1\nf 1 2 3\n", {3, 8}, "too many vertices (more than 3)"},
        {three + "v 1 1 1\nf 1 2 3 4\nf 1 2 3\n", {8, 2}, "too many faces (more than 2)"},
        // what the reader would take as 0, or as the vertices read so far
        {three + "v 1 0 abc\nf 1 2 3\n",
         {},
         "line 4: vertex 4 has a coordinate that is not a number: \"abc\""},
        {three + "v 0 zero 0\nf 1 2 3\n",
         {},
         "line 4: vertex 4 has a coordinate that is not a number: \"zero\""},
        {three + "v 1 0 nan\nf 1 2 3\n",
         {},
         "line 4: vertex 4 has a coordinate that is not a number: \"nan\""},
        {three + "v 1.5.2 0 0\nf 1 2 3\n",
         {},
         "line 4: vertex 4 has a coordinate that is not a number: \"1.5.2\""},
        {three + "v 1 0 1e\nf 1 2 3\n",
         {},
         "line 4: vertex 4 has a coordinate that is not a number: \"1e\""},
        {three + "v 0 0\nf 1 2 3\n", {}, "line 4: vertex 4 has 2 coordinates, not 3"},
        {three + "v\t1\nf 1 2 3\n", {}, "line 4: vertex 4 has 1 coordinate, not 3"},
        // indices past 32 bits, reported as written
        {three + "f 1 2 99999999999\n", {}, "line 4: face 1 names vertex 99999999999 of 3"},
        {three + "f 1 2 4294967297\n", {}, "line 4: face 1 names vertex 4294967297 of 3"},
        {three + "f 1 2 2147483648\n", {}, "line 4: face 1 names vertex 2147483648 of 3"},
        {three + "f 1 2 -2147483649\n",
         {},
         "line 4: face 1 names vertex -2147483649 of 3 before it"},
        {three + "f 1 2 " + std::string(40, '9') + "\n",
         {},
         "line 4: face 1 names vertex " + std::string(32, '9') + "... of 3"},
        {three + "f 1/1 2/2 3x/3\n",
         {},
         "line 4: face 1 has a corner that is not a vertex number: \"3x\""},
        {three + "f 1 2 3/4/5/6\n",
         {},
         "line 4: face 1 has a corner that is not a vertex number: \"\""},
        // lines end at "\n", "\r\n" or "\r", as the reader splits them
        {"v 0 0 0\r\nv 1 0 0\rv 0 1 0\n\nf 1 2 5\n", {}, "line 5: face 1 names vertex 5 of 3"},
        {three + std::string("# a comment \0 with a zero byte\nf 1 2 3\n", 39),
         {},
         "line 4: a zero byte, not text"},
        {three + "g " + std::string(1 << 20, 'x') + "\nf 1 2 3\n", {}, "line 4: longer than 1 MiB"},
    };
    for (const auto& c : cases) {
        std::string why;
        const Mesh mesh = readObj(c.text, why, c.limits);
        EXPECT_EQ(why, c.why) << c.text.substr(0, 60);
        EXPECT_TRUE(mesh.vertices.empty() && mesh.corners.empty()) << c.text.substr(0, 60);
    }
}

// Each number is parsed the same on every platform that runs these tests:
// to the float nearest to it, as the C library's correctly rounded strtof
// gives it (also past seven decimals and with exponents, where the reader
// takes the maths library's pow).
TEST(ObjReader, CoordinatesAreTheNearestFloats) {
    // 16777217 is 2^24 + 1, halfway between two floats, and must round to the even one, 16777216.
    // The numbers with more digits than a float holds show whether the reader rounds more than
    // once on the way.
    const char* const numbers[] = {
        "0.1",    "1.301895", "-4.958475", "9.654748",          "-0.003149",  "1e-3",
        "2.5E+2", "-7.25e-5", "123456.75", "0.000001",          "16777217",   "3.14159265358979",
        ".5",     "-.125",    "+2",        "0.333333333333333", "6.02214e23", "1.17549435e-38",
    };
    std::string text;
    // Every number is used as an x, the one coordinate the half turn leaves alone, so it can be
    // compared with strtof without a change of sign.
    for (const char* n : numbers) text += std::string("v ") + n + " 0 0\n";
    // Without a face the reader would refuse the text with "no triangles".
    text += "f 1 2 3\n";
    std::string why;
    const Mesh mesh = readObj(text, why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(mesh.vertices.size(), std::size(numbers));
    for (size_t i = 0; i < std::size(numbers); ++i) {
        const float want = std::strtof(numbers[i], nullptr);
        EXPECT_EQ(std::memcmp(&mesh.vertices[i].x, &want, sizeof want), 0)
            << numbers[i] << ": " << mesh.vertices[i].x << " against " << want;
    }
}

// A y-up model stands upright (its top has the least stored y, and the
// screen's y runs down), and its outward faces keep outward normals: the
// half turn is no mirror.
TEST(ObjReader, AYUpModelStandsUprightWithItsNormalsOutward) {
    // A tetrahedron, every face counter-clockwise seen from outside.
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 0 0 -1\nv 0 1 0\n"
        "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n";
    std::vector<uint8_t> bytes = bytesOf(text);
    // Opened without fitting, so the file's own coordinates remain and the top can be expected at
    // exactly -1.
    ASSERT_EQ(openModelBytes("tetra.obj", bytes, false), "");
    ASSERT_EQ(renderState.faceCount, 4u);
    EXPECT_EQ(ModelVertices[3].y, -1.0f);  // the top, file y = 1
    for (int v = 0; v < 3; ++v) EXPECT_GT(ModelVertices[v].y, ModelVertices[3].y);
    Vec3 centre{0, 0, 0};
    for (const Vec3& v : ModelVertices)
        centre = {centre.x + v.x / 4, centre.y + v.y / 4, centre.z + v.z / 4};
    for (uint32_t f = 0; f < 4; ++f) {
        const Vec3& a = ModelVertices[ModelFaces[3 * f]];
        Vec3 out;
        // vecSub stores its second argument minus its first, so out runs from the centre to the
        // corner. The mean of the four vertices lies inside the tetrahedron, so an outward normal
        // has a positive dot product with out.
        vecSub(centre, a, out);
        EXPECT_GT(vecDot(FaceNormals[f], out), 0.0) << f;
    }
}

TEST(MeshArrays, LoadMeshSetsTheCountsAndTheTerminator) {
    const Mesh mesh{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, {0, 1, 2, 3, 2, 1}};
    ASSERT_EQ(checkMesh(mesh), "");
    loadMesh(mesh);
    EXPECT_EQ(renderState.vertexCount, 4u);
    EXPECT_EQ(renderState.faceCount, 2u);
    // Two faces of three corners, and one more entry for the terminator that ends a pass over the
    // faces.
    ASSERT_EQ(ModelFaces.size(), 7u);
    EXPECT_EQ(std::vector<uint32_t>(ModelFaces.begin(), ModelFaces.begin() + 6), mesh.corners);
    EXPECT_EQ(ModelFaces[6], FACE_TERMINATOR);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(sameBits(ModelVertices[i], mesh.vertices[i])) << i;
    EXPECT_EQ(VertexNormals.size(), 4u);
    EXPECT_EQ(FaceNormals.size(), 2u);
}

// A 3DS main chunk decides; then the name's extension; a name without one
// (standard input too) goes by the content.
TEST(ModelFormat, The3dsChunkDecidesThenTheExtensionThenTheContent) {
    const std::string magic = "MM\x10\x00\x00\x00", obj = "v 0 0 0\n";
    // A binary STL file of one facet, and one a byte short.
    const std::string stl =
        std::string(80, ' ') + std::string("\1\0\0\0", 4) + std::string(50, '\0');
    const std::string cut = stl.substr(0, stl.size() - 1);
    const struct {
        const char* name;
        std::string content;
        const char* extension;
    } cases[] = {
        {"knot.3ds", magic, "3ds"},
        {"knot.obj", magic, "3ds"},
        {"knot", magic, "3ds"},
        {"bunny.obj", obj, "obj"},
        {"BUNNY.OBJ", obj, "obj"},
        {"/a/b.c/bunny.Obj", obj, "obj"},
        {"bunny.3ds", obj, "3ds"},
        {"bunny.obj.txt", obj, "txt"},
        {"bunny.PLY", obj, "ply"},
        // by the content
        {"a.obj/bunny", obj, "obj"},
        {"-", obj, "obj"},
        {"-", "# made by hand\n\n  # more\r\no knot\nv 1 2 3\n", "obj"},
        {"-", "mtllib none.mtl\n", "obj"},
        {"-", "ply\nformat ascii 1.0\n", "ply"},
        {"-", "ply\r\nformat ascii 1.0\r\n", "ply"},
        {"-", "solid knot\nfacet normal 0 0 1\n", "stl"},
        {"-", stl, "stl"},
        {"-", "glTF\x02\x00\x00\x00", "glb"},
        {"-", "  {\"asset\": {\"version\": \"2.0\"}}", "gltf"},
        {"-", cut, ""},
        {"-", "", ""},
        {"-", "not a model at all\n", ""},
        {"-", "plyx\n", ""},
        {"-", "# only a comment\n", ""},
        {"-", std::string(1 << 17, 'v'), ""},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.content.data());
        EXPECT_EQ(modelExtension(c.name, data, c.content.size()), c.extension)
            << c.name << ": " << c.content.substr(0, 30);
    }
}

// The tests' build links no assimp, as the page, the node tool and the
// Windows tools do: it reads 3DS, OBJ and glTF, and says so of the others.
TEST(ModelFormat, ABuildReadsItsOwnFormatsAndNamesThemForTheOthers) {
    EXPECT_EQ(modelExtensionsRead(), (std::vector<std::string>{"3ds", "obj", "gltf", "glb"}));
    const struct {
        const char* name;
        std::string content;
        ModelFormat format;
    } cases[] = {
        {"knot.3ds", "MM", ModelFormat::Model3ds},   {"bunny.obj", "", ModelFormat::Obj},
        {"bunny.ply", "ply\n", ModelFormat::Unread}, {"bunny.stl", "solid", ModelFormat::Unread},
        {"-", "ply\n", ModelFormat::Unread},         {"bunny.txt", "v 0 0 0", ModelFormat::Unread},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.content.data());
        EXPECT_EQ(chooseModelFormat(c.name, data, c.content.size()), c.format) << c.name;
    }
}

// The knot's radius, measured from the embedded file's vertices once.
TEST(ModelFit, TheKnotsRadiusIsMeasuredFromItsVertices) {
    // The value is about 115.25 and is compared exactly, so any change to the embedded vertices or
    // to the order of the arithmetic shows up here.
    EXPECT_EQ(embeddedModelRadius(), 0x1.cd0290eb8b234p+6) << embeddedModelRadius();
    loadModel3ds();
    const ModelExtent loaded = measureExtent(ModelVertices.data(), ModelVertices.size());
    EXPECT_EQ(loaded.radius, embeddedModelRadius());
}

// The fitted radius: at the starting zoom the model's sphere is 90 % of the
// picture's shorter side across, 67.5 wherever the width is the larger
// (0.45 x 450 rows / zoom 3.0), less where the picture is higher than wide.
TEST(ModelFit, TheFittedSphereFillsNinetyPercentOfTheShorterSide) {
    const struct {
        int32_t width, height;
        double radius;
    } cases[] = {
        {800, 450, 67.5}, {1920, 1080, 67.5},           {16, 16, 67.5},
        {8192, 16, 67.5}, {450, 800, 67.5 * 450 / 800}, {90, 1600, 67.5 * 90 / 1600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitRadius(c.width, c.height), c.radius) << c.width << "x" << c.height;
        // On the screen: the radius times the projection's scale at zoom 3.0.
        const double onScreen = c.radius * projectionFor(INITIAL_ZOOM, c.width, c.height).scale;
        EXPECT_NEAR(onScreen, 0.45 * std::min(c.width, c.height), 1e-9)
            << c.width << "x" << c.height;
    }
}

// Fitted, a model's box is centred on the origin and its farthest vertex is
// the picture's fitted radius out, to float precision.
void expectFitted(const char* what) {
    const double R = fitRadius(Picture.width, Picture.height);
    const ModelExtent e = measureExtent(ModelVertices.data(), ModelVertices.size());
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(e.centre[k]), R * 0x1p-22) << what << " " << k;
    EXPECT_NEAR(e.radius, R, R * 0x1p-22) << what;
}

TEST(ModelFit, AFittedModelIsCentredAndSizedToThePicture) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"small.obj", "v 1000 1000 1000\nv 1000.5 1000 1000.25\nv 1000 1000.01 1000\nf 1 2 3\n"},
        {"large.obj", "v -3e30 0 0\nv 1e30 2e30 0\nv 0 0 5e29\nv 0 -1e29 0\nf 1 2 3\nf 1 3 4\n"},
        {"flat.obj", "v 0 0 0\nv 4 0 0\nv 0 3 0\nf 1 2 3\n"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = bytesOf(c.text);
        ASSERT_EQ(openModelBytes(c.name, bytes, true), "") << c.name;
        expectFitted(c.name);
    }
    // Each coordinate is one rounding of the double product.
    std::vector<uint8_t> flat = bytesOf(cases[2].text);
    ASSERT_EQ(openModelBytes("flat.obj", flat, true), "");
    const double f = 67.5 / 2.5;  // centre (2, 1.5, 0) stored (2, -1.5, 0)
    EXPECT_EQ(ModelVertices[1].x, float(2.0 * f));
    EXPECT_EQ(ModelVertices[2].y, float(-1.5 * f));
    EXPECT_EQ(ModelVertices[0].z, 0.0f);
}

TEST(ModelFit, TheKnotFittedIsItsVerticesCentredAndScaled) {
    std::vector<uint8_t> knot(EmbeddedModel3ds, EmbeddedModel3ds + EmbeddedModel3dsSize);
    ASSERT_EQ(openModelBytes("knot.3ds", knot, true), "");
    const std::vector<Vec3> fitted = ModelVertices;
    expectFitted("the knot");
    loadModel3ds();
    const ModelExtent e = measureExtent(ModelVertices.data(), ModelVertices.size());
    const double f = 67.5 / embeddedModelRadius();
    for (size_t i = 0; i < fitted.size(); ++i) {
        const Vec3& v = ModelVertices[i];
        const Vec3 want{float((double(v.x) - e.centre[0]) * f),
                        float((double(v.y) - e.centre[1]) * f),
                        float((double(v.z) - e.centre[2]) * f)};
        ASSERT_TRUE(sameBits(fitted[i], want)) << i;
    }
}

// A file that fails leaves the model that is drawn as it was: what the
// viewer's drop and the page's open rely on.
TEST(ModelFile, AFileThatFailsLeavesTheModelAsItWas) {
    std::vector<uint8_t> good = bytesOf("v 0 0 0\nv 4 0 0\nv 0 3 0\nv 1 1 1\nf 1 2 3\nf 1 2 4\n");
    ASSERT_EQ(openModelBytes("good.obj", good, false), "");
    const std::vector<Vec3> vertices = ModelVertices;
    const std::vector<uint32_t> faces = ModelFaces;
    const struct {
        const char* name;
        std::string content;
        bool fit;
        const char* why;
    } cases[] = {
        {"point.obj", "v 1 1 1\nf 1 1 1\n", true, "model has no extent"},
        {"none.obj", "v 1 1 1\n", false, "no triangles"},
        {"bad.obj", "v 1 1 1\nf 1 2 3\n", false, "line 2: face 1 names vertex 3 of 1"},
        {"bad.3ds", "not a model at all", false, "not a 3DS file at offset 0"},
        // formats of other builds, and none at all
        {"bunny.ply", "ply\nformat ascii 1.0\n", false,
         "PLY files are not read by this build; it reads 3DS, OBJ, glTF and GLB"},
        {"bunny.STL", "", false,
         "STL files are not read by this build; it reads 3DS, OBJ, glTF and GLB"},
        {"-", "solid bunny\n", false,
         "STL files are not read by this build; it reads 3DS, OBJ, glTF and GLB"},
        {"bunny.txt", "v 0 0 0\n", false,
         "unknown extension .txt; this build reads .3ds, .obj, .gltf and .glb files"},
        {"bunny", "not a model at all", false,
         "not a model by its content: this build reads 3DS, OBJ, glTF and GLB"},
        {"empty.3ds",
         std::string(
             "MM\x16\x00\x00\x00=\x3d\x10\x00\x00\x00\x02\x00\x0a\x00\x00\x00\x03\x00\x00\x00", 22),
         false, "no triangles"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = bytesOf(c.content);
        EXPECT_EQ(openModelBytes(c.name, bytes, c.fit), c.why) << c.name;
        EXPECT_EQ(renderState.vertexCount, 4u) << c.name;
        EXPECT_EQ(renderState.faceCount, 2u) << c.name;
        EXPECT_TRUE(ModelFaces == faces) << c.name;
        ASSERT_EQ(ModelVertices.size(), vertices.size()) << c.name;
        for (size_t i = 0; i < vertices.size(); ++i)
            EXPECT_TRUE(sameBits(ModelVertices[i], vertices[i])) << c.name << " " << i;
    }
}

// The bunny of the npm test data: a real scanned model.
class BunnyModel : public ::testing::Test {
  protected:
    void SetUp() override {
        bunny_ = readBunny();
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test runs
        // on a bunny that was not read.
        ASSERT_EQ(bunny_.problem, "");
    }
    Bunny bunny_;
};

TEST_F(BunnyModel, ObjReadsThePackagesVerticesAndTriangles) {
    EXPECT_EQ(bunny_.positions.size(), 1839u);
    EXPECT_EQ(bunny_.cells.size(), 3674u);
    std::string why;
    const Mesh mesh = readObj(bunnyObj(bunny_), why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(mesh.vertices.size(), bunny_.positions.size());
    ASSERT_EQ(mesh.corners.size(), 3 * bunny_.cells.size());
    for (size_t i = 0; i < bunny_.positions.size(); ++i) {
        const auto& p = bunny_.positions[i];
        // The package's coordinates are kept as text and converted here by strtof, so the reader
        // is held to the nearest float for each of them, before the same half turn.
        const Vec3 want =
            storedFromYUp(std::strtof(p[0].c_str(), nullptr), std::strtof(p[1].c_str(), nullptr),
                          std::strtof(p[2].c_str(), nullptr));
        ASSERT_TRUE(sameBits(mesh.vertices[i], want)) << i;
    }
    for (size_t f = 0; f < bunny_.cells.size(); ++f) {
        // The cells count from 0 like the mesh's corners, so the indices must come back unchanged
        // after passing through the OBJ text, which counts from 1.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(mesh.corners[3 * f + k], bunny_.cells[f][k]) << f;
    }
}

// The bunny's OBJ file with one line changed: each fault names its line.
TEST_F(BunnyModel, AFaultInItsObjFileIsRefusedNamingTheLine) {
    const std::string obj = bunnyObj(bunny_);
    std::vector<size_t> lineStarts = {0};
    for (size_t at = obj.find('\n'); at != std::string::npos; at = obj.find('\n', at + 1))
        lineStarts.push_back(at + 1);
    // The file's lines: its vertices, then its faces, one a line.
    const size_t vertexLine = 1 + std::count(obj.begin(), obj.end(), '\n') - bunny_.cells.size() -
                              bunny_.positions.size();
    const size_t faceLine = vertexLine + bunny_.positions.size();
    ASSERT_EQ(obj.compare(lineStarts[vertexLine - 1], 2, "v "), 0);
    ASSERT_EQ(obj.compare(lineStarts[faceLine - 1], 2, "f "), 0);
    auto withLine = [&](size_t line, const std::string& text) {
        const size_t start = lineStarts[line - 1], end = obj.find('\n', start);
        return obj.substr(0, start) + text + obj.substr(end);
    };
    const std::string v = std::to_string(bunny_.positions.size());
    const size_t lastFace = faceLine + bunny_.cells.size() - 1;
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {withLine(vertexLine + 99, "v 0.1 -0.2 abc"),
         "line " + std::to_string(vertexLine + 99) +
             ": vertex 100 has a coordinate that is not a number: \"abc\""},
        {withLine(vertexLine + 1838, "v 0.1 -0.2"),
         "line " + std::to_string(vertexLine + 1838) + ": vertex 1839 has 2 coordinates, not 3"},
        {withLine(faceLine + 11, "f 1 2 99999999999"),
         "line " + std::to_string(faceLine + 11) + ": face 12 names vertex 99999999999 of " + v},
        {withLine(lastFace, "f 1 2 4294967297"),
         "line " + std::to_string(lastFace) + ": face 3674 names vertex 4294967297 of " + v},
        {withLine(faceLine, "f 1 2 -2147483649"), "line " + std::to_string(faceLine) +
                                                      ": face 1 names vertex -2147483649 of " + v +
                                                      " before it"},
    };
    for (const auto& c : cases) {
        std::string why;
        const Mesh mesh = readObj(c.text, why);
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(mesh.vertices.empty() && mesh.corners.empty()) << c.why;
    }
}

TEST_F(BunnyModel, FittedItIsCentredAndSizedToThePicture) {
    std::vector<uint8_t> bytes = bytesOf(bunnyObj(bunny_));
    ASSERT_EQ(openModelBytes("bunny.obj", bytes, true), "");
    EXPECT_EQ(renderState.vertexCount, 1839u);
    EXPECT_EQ(renderState.faceCount, 3674u);
    expectFitted("the bunny");
}

// Every reader refuses a model past the limits in the one wording, with the
// limit it passed (and, for 3DS, the offset of the count that passed it):
// the knot, the bunny as OBJ, and a glTF triangle, each one vertex or one
// face over.
TEST_F(BunnyModel, EachFormatPastTheLimitsIsRefusedInTheSameWords) {
    const std::string obj = bunnyObj(bunny_);
    const std::string gltf =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":)"
        R"("data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
    const std::string knot(reinterpret_cast<const char*>(EmbeddedModel3ds), EmbeddedModel3dsSize);
    const struct {
        const char* name;
        const std::string& bytes;
        ModelLimits limits;
        std::string why;
    } cases[] = {
        {"knot.3ds", knot, {1572, 2880}, "too many vertices (more than 1572) at offset 71"},
        {"knot.3ds", knot, {1573, 2879}, "too many faces (more than 2879) at offset 19009"},
        {"bunny.obj", obj, {1838, 3674}, "too many vertices (more than 1838)"},
        {"bunny.obj", obj, {1839, 3673}, "too many faces (more than 3673)"},
        {"triangle.gltf", gltf, {2, 1}, "too many vertices (more than 2)"},
        {"triangle.gltf", gltf, {3, 0}, "too many faces (more than 0)"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = bytesOf(c.bytes);
        Mesh mesh;
        EXPECT_EQ(readModel(c.name, bytes.data(), bytes.size(), {}, mesh, c.limits), c.why)
            << c.name;
        EXPECT_TRUE(mesh.vertices.empty() && mesh.corners.empty()) << c.name;
        // At the limits exactly, each reads.
        const ModelLimits room = {c.limits.vertices + 1, c.limits.faces + 1};
        const ModelLimits exact = c.why.find("vertices") != std::string::npos
                                      ? ModelLimits{room.vertices, c.limits.faces}
                                      : ModelLimits{c.limits.vertices, room.faces};
        EXPECT_EQ(readModel(c.name, bytes.data(), bytes.size(), {}, mesh, exact), "") << c.name;
    }
}

// Fitted at the starting zoom, the bunny stays inside the picture through the
// whole turn, in every mode and at pictures of every shape: nothing is drawn
// on the picture's edges. (Fitted to the knot's size, it filled all 450 rows
// at frames 0, 96 and 128, its ears and feet cut off.)
TEST_F(BunnyModel, FittedItStaysInsideThePictureThroughTheTurn) {
    const struct {
        int32_t width, height;
    } sizes[] = {{800, 450}, {333, 201}, {90, 1600}, {16, 16}};
    for (const auto& size : sizes) {
        ASSERT_TRUE(setPictureSize(size.width, size.height));
        std::vector<uint8_t> bytes = bytesOf(bunnyObj(bunny_));
        ASSERT_EQ(openModelBytes("bunny.obj", bytes, true), "");
        for (int mode = 0; mode < MODE_COUNT; ++mode) {
            for (uint32_t frame = 0; frame < TURN_FRAMES; frame += 8) {
                renderState.renderMode = RenderMode(mode);
                renderState.zoom = INITIAL_ZOOM;
                renderState.frameCounter = frame;
                renderFrame();
                size_t drawn = 0, onEdges = 0;
                for (int y = 0; y < Picture.height; ++y) {
                    for (int x = 0; x < Picture.width; ++x) {
                        if (DepthBuffer[size_t(y) * Picture.pitch + x] == DEPTH_CLEAR) continue;
                        ++drawn;
                        onEdges +=
                            x == 0 || y == 0 || x == Picture.width - 1 || y == Picture.height - 1;
                    }
                }
                const std::string at = std::to_string(size.width) + "x" +
                                       std::to_string(size.height) + " mode " +
                                       std::to_string(mode) + " frame " + std::to_string(frame);
                EXPECT_GT(drawn, size_t(Picture.width) * size_t(Picture.height) / 100) << at;
                EXPECT_EQ(onEdges, 0u) << at;
            }
        }
    }
    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
    resetRenderSettings();
}

// A picture of another shape fits the model again from the file as read:
// the model then is the one a start at that size reads, vertex for vertex,
// and its normals and sphere coordinates follow, while the lights stay.
TEST_F(BunnyModel, APictureOfAnotherShapeFitsItAgain) {
    ASSERT_TRUE(setPictureSize(90, 1600));
    std::vector<uint8_t> bytes = bytesOf(bunnyObj(bunny_));
    ASSERT_EQ(openModelBytes("bunny.obj", bytes, true), "");
    const std::vector<Vec3> startedThere = ModelVertices, normalsThere = VertexNormals;
    const std::vector<MapCoord> coordsThere = SphereCoords;

    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
    bytes = bytesOf(bunnyObj(bunny_));
    ASSERT_EQ(openModelBytes("bunny.obj", bytes, true), "");
    rebuildLights(4242);
    const std::vector<uint32_t> lights(LightSphereMap, LightSphereMap + MAP_TEXELS);
    // Wider pictures keep the fit: nothing moves.
    const std::vector<Vec3> wide = ModelVertices;
    ASSERT_TRUE(setPictureSize(1920, 1080));
    fitModelToPicture();
    for (size_t i = 0; i < wide.size(); ++i) ASSERT_TRUE(sameBits(ModelVertices[i], wide[i])) << i;

    ASSERT_TRUE(setPictureSize(90, 1600));
    fitModelToPicture();
    expectFitted("the bunny fitted again");
    for (size_t i = 0; i < startedThere.size(); ++i) {
        ASSERT_TRUE(sameBits(ModelVertices[i], startedThere[i])) << i;
        ASSERT_TRUE(sameBits(VertexNormals[i], normalsThere[i])) << i;
        ASSERT_EQ(SphereCoords[i].u, coordsThere[i].u) << i;
        ASSERT_EQ(SphereCoords[i].v, coordsThere[i].v) << i;
    }
    EXPECT_TRUE(std::equal(lights.begin(), lights.end(), LightSphereMap));
    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
    buildScene();
}

}  // namespace
