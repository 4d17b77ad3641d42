// glTF 2.0 files: the reader's walk of the nodes, its checks of every
// accessor before it reads one, its refusals (among them the files that
// crashed the reader kept before), the rule for buffers in other files, the
// welding of corners, and the bunny as assimp exports it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/model_file.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/model_internal.h"
#include "state/state.h"
#include "tests/support/bunny.h"

namespace {

// Copies by iterators, not as a C string, so zero bytes inside a GLB or a float buffer survive.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Appends each float's own bytes in the host's order. glTF buffers are little-endian, so the test
// data is right only on a little-endian host; intBytes and put32 rest on the same condition.
std::string floatBytes(std::initializer_list<float> values) {
    std::string out;
    for (const float f : values) out.append(reinterpret_cast<const char*>(&f), sizeof f);
    return out;
}

// T sets the width of each element and has to be named at the call: intBytes<uint16_t>({2, 1, 3,
// 0}) gives 8 bytes, while plain int literals left to deduction would give 16.
template <class T>
std::string intBytes(std::initializer_list<T> values) {
    std::string out;
    for (const T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// Packs three bytes into 24 bits and writes them as four digits of 6 bits. A short last group is
// filled with zero bits and '=': the single byte 1 gives n = 65536, so digits 0 and 16, and the
// text "AQ==".
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Through uint8_t first, since char may be signed: a byte of 0x80 or more would otherwise
        // widen with its sign and set the bits of its neighbours.
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

std::string dataUri(const std::string& bytes) {
    return "data:application/octet-stream;base64," + base64(bytes);
}

// Nine floats, 36 bytes. The default parts repeat that 36 as the byteLength of both the buffer and
// its view, so a change here has to be made there too.
const std::string TRIANGLE = floatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0});

// A glTF file of one triangle, each part replaceable by a case.
struct Parts {
    // The one bare value among the parts. The others are whole members with their keys, ready to
    // stand between commas, which lets a case drop a member by clearing its string; clearing
    // scenes takes away both "scene" and "scenes".
    std::string version = "2.0";
    std::string scenes = R"("scene":0,"scenes":[{"nodes":[0]}])";
    std::string nodes = R"("nodes":[{"mesh":0}])";
    std::string meshes = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}])";
    // Three elements of three 4-byte floats are 36 bytes, exactly the view's length, so a case
    // that raises the count or shortens the view goes past the end at once.
    std::string accessors =
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}])";
    std::string views = R"("bufferViews":[{"buffer":0,"byteLength":36}])";
    std::string buffers = R"("buffers":[{"byteLength":36,"uri":")" + dataUri(TRIANGLE) + R"("}])";
    // Empty by default; a case puts here a top-level member that the other parts do not cover,
    // such as extensionsRequired.
    std::string extra;
};

std::string gltf(const Parts& p) {
    std::string text = R"({"asset":{"version":")" + p.version + R"("})";
    for (const std::string* part :
         {&p.scenes, &p.nodes, &p.meshes, &p.accessors, &p.views, &p.buffers, &p.extra}) {
        // The asset member stands first, so each part can bring its own leading comma. A cleared
        // part must add no comma either, or the JSON would not parse.
        if (!part->empty()) text += "," + *part;
    }
    return text + "}";
}

// Each call starts from fresh default parts, so a case states only its difference from the good
// triangle, and no change leaks into the next case.
template <class Change>
std::string gltfWith(Change change) {
    Parts p;
    change(p);
    return gltf(p);
}

void put32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// A GLB file of the JSON and the BIN chunk, each padded to 4 bytes.
std::string glb(std::string json, std::string bin) {
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    // Both chunks are padded before any length is written, so the lengths below count the padding.
    // Spaces are whitespace to the JSON parser, and zeros are plain data at the end of the BIN
    // chunk.
    std::string out = "glTF";
    put32(out, 2);
    // The total counts the 12-byte file header, and 8 bytes of length and type before each chunk.
    // A JSON of 40 bytes with the 36-byte triangle gives 12 + 8 + 40 + 8 + 36 = 104.
    put32(out, uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
    put32(out, uint32_t(json.size()));
    out += "JSON" + json;
    // An empty bin leaves out the whole chunk rather than writing one of length 0; the tests use
    // this for a GLB whose buffer lies elsewhere or in a data: URI.
    if (!bin.empty()) {
        put32(out, uint32_t(bin.size()));
        // The explicit length 4 keeps the zero byte in the chunk's type. Built from the literal
        // alone, the string would stop at three characters and shift all the data after it by one
        // byte.
        out += std::string("BIN\0", 4) + bin;
    }
    return out;
}

// Returns "" when the file was read, else the one-line reason. The folder defaults to none, so a
// test that expects a buffer from another file has to pass its own.
std::string readGltf(const std::string& file, Mesh& mesh, const ModelFolderReader& folder = {},
                     ModelLimits limits = {}) {
    // The reader alone and the check readModel gives its mesh: the vertices
    // as read, before the weld.
    const std::vector<uint8_t> bytes = bytesOf(file);
    std::string why = readGltfMesh(bytes.data(), bytes.size(), folder, mesh, limits);
    // Runs only when the reader had no complaint, so the reader's own message is the one a case
    // sees.
    if (why.empty()) why = checkMesh(mesh, limits);
    // Whichever of the two steps refused the file, the caller gets its mesh back empty from this
    // line.
    if (!why.empty()) mesh = {};
    return why;
}

// Compares bytes, not values: -0 and +0 are equal under == but differ here, and a result off by
// the last bit fails. The cases that demand exact floats rely on this.
bool sameBits(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One readable file with the mesh it must give before welding.
struct GoodGltf {
    const char* what;
    std::string file;
    // Written after the nodes' transforms. In the case with scale, rotation and translation, (1,
    // 0, 0) is scaled to (2, 0, 0), turned to (-2, 0, 0), moved to (-2, 1, 0) and shifted by the
    // parent to (8, 1, 0).
    std::vector<Vec3> fileVertices;  // as placed in the file's y-up space
    // These index the whole mesh, so a later primitive's corners are raised by the number of
    // vertices placed before it.
    std::vector<uint32_t> corners;
};

TEST(GltfReader, ReadsEveryPlacedTrianglePrimitiveByItsNodesTransforms) {
    const std::vector<Vec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::string quad = floatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    const std::vector<Vec3> quadVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Positions, then indices of each size: u8 {0,1,2}, u16 {2,1,3}, u32 {0,3,2}.
    const std::string indexed = quad + intBytes<uint8_t>({0, 1, 2, 0}) +
                                intBytes<uint16_t>({2, 1, 3, 0}) + intBytes<uint32_t>({0, 3, 2});
    // Takes byteLength from the bytes themselves, so the stated size cannot drift from the data
    // when a case changes it.
    auto quadBuffer = [&](Parts& p, const std::string& bytes) {
        p.buffers = R"("buffers":[{"byteLength":)" + std::to_string(bytes.size()) + R"(,"uri":")" +
                    dataUri(bytes) + R"("}])";
    };
    // Three primitives that share one position accessor still get their own copies of its
    // vertices, so the quad is expected three times over.
    std::vector<Vec3> threeQuads;
    for (int i = 0; i < 3; ++i)
        threeQuads.insert(threeQuads.end(), quadVertices.begin(), quadVertices.end());
    // An interleaved buffer: 4 bytes, then each vertex in 16 bytes (x, y, z, 0).
    const std::string interleaved =
        std::string(4, '\x7f') + floatBytes({0, 0, 0, 9, 1, 0, 0, 9, 0, 1, 0, 9});
    const GoodGltf cases[] = {
        {"a triangle from a data: URI", gltf({}), triangle, {0, 1, 2}},
        {"a data: URI of application/gltf-buffer",
         gltfWith([](Parts& p) {
             // Same bytes as the default buffer under the other media type that the reader takes
             // for base64 data.
             p.buffers =
                 R"("buffers":[{"byteLength":36,"uri":"data:application/gltf-buffer;base64,)" +
                 base64(TRIANGLE) + R"("}])";
         }),
         triangle,
         {0, 1, 2}},
        {"a GLB: its buffer the BIN chunk",
         glb(gltfWith([](Parts& p) { p.buffers = R"("buffers":[{"byteLength":36}])"; }), TRIANGLE),
         triangle,
         {0, 1, 2}},
        {"indices of unsigned bytes, shorts and ints",
         gltfWith([&](Parts& p) {
             // One primitive for each index size. The second one's indices 2, 1, 3 come out as 6,
             // 5, 7 after the first quad's four vertices, and the third one's 0, 3, 2 as 8, 11, 10
             // after eight.
             p.meshes =
                 R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1},)"
                 R"({"attributes":{"POSITION":0},"indices":2},{"attributes":{"POSITION":0},"indices":3}]}])";
             // The index offsets 0, 4 and 12 follow from the buffer: four bytes, then four shorts
             // of 8 bytes, then the ints. The unused fourth byte and fourth short keep the
             // elements after them aligned to their own size, and a count of 3 leaves them unread.
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},)"
                 R"({"bufferView":1,"componentType":5121,"count":3,"type":"SCALAR"},)"
                 R"({"bufferView":1,"byteOffset":4,"componentType":5123,"count":3,"type":"SCALAR"},)"
                 R"({"bufferView":1,"byteOffset":12,"componentType":5125,"count":3,"type":"SCALAR"}])";
             // The positions take bytes 0 to 47, and the indices the 4 + 8 + 12 = 24 bytes after
             // them.
             p.views =
                 R"("bufferViews":[{"buffer":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":24}])";
             quadBuffer(p, indexed);
         }),
         threeQuads,
         {0, 1, 2, 6, 5, 7, 8, 11, 10}},
        {"a strip keeps its first triangle's winding, a fan turns about its first corner",
         gltfWith([&](Parts& p) {
             // Mode 5 is the strip and mode 6 the fan. The strip's second triangle is 1, 3, 2
             // rather than 1, 2, 3, which keeps it facing as the first does. The fan, starting at
             // vertex 4, gives 5, 6, 4 and 6, 7, 4: each triangle ends at the shared corner.
             p.meshes = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":5},)"
                        R"({"attributes":{"POSITION":0},"mode":6}]}])";
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"}])";
             p.views = R"("bufferViews":[{"buffer":0,"byteLength":48}])";
             quadBuffer(p, quad);
         }),
         [&] {
             std::vector<Vec3> two = quadVertices;
             two.insert(two.end(), quadVertices.begin(), quadVertices.end());
             return two;
         }(),
         {0, 1, 2, 1, 3, 2, 5, 6, 4, 6, 7, 4}},
        {"points and lines draw nothing, a primitive without positions neither",
         gltfWith([](Parts& p) {
             // Only the last of the five primitives counts. Its corners still start at 0 and the
             // mesh has three vertices, so the skipped primitives must leave no vertices behind.
             p.meshes =
                 R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":0},)"
                 R"({"attributes":{"POSITION":0},"mode":1},{"attributes":{"POSITION":0},"mode":3},)"
                 R"({"attributes":{"NORMAL":0}},{"attributes":{"POSITION":0}}]}])";
         }),
         triangle,
         {0, 1, 2}},
        {"translation, rotation and scale, under the parent's matrix",
         gltfWith([](Parts& p) {
             // S (2, 3, 4), a half turn about z, T (0, 1, 0), then the parent's (10, 0, 0).
             p.nodes = R"("nodes":[{"children":[1],"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,10,0,0,1]},)"
                       R"({"mesh":0,"translation":[0,1,0],"rotation":[0,0,1,0],"scale":[2,3,4]}])";
         }),
         {{10, 1, 0}, {8, 1, 0}, {10, -2, 0}},
         {0, 1, 2}},
        {"the default scene, not the first",
         gltfWith([](Parts& p) {
             // Both scenes are valid and differ only in z, so vertices at z = 0 would show that
             // the first scene had been taken.
             p.scenes = R"("scene":1,"scenes":[{"nodes":[0]},{"nodes":[1]}])";
             p.nodes = R"("nodes":[{"mesh":0},{"mesh":0,"translation":[0,0,5]}])";
         }),
         {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
         {0, 1, 2}},
        {"without a scene, every node that is no node's child, in order",
         gltfWith([](Parts& p) {
             // Clearing the part removes "scene" as well as "scenes". Nodes 0 and 2 are then the
             // roots; node 1 is a child and must come in through node 0 only, since starting from
             // it too would draw its triangle twice.
             p.scenes.clear();
             p.nodes = R"("nodes":[{"children":[1]},{"mesh":0},{"mesh":0,"translation":[0,0,5]}])";
         }),
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
         {0, 1, 2, 3, 4, 5}},
        {"a mesh placed by two nodes is drawn twice",
         gltfWith([](Parts& p) {
             // Two nodes may share a mesh, unlike two parents sharing a node, which is refused.
             // Each placement appends its own three vertices, the second set doubled.
             p.scenes = R"("scene":0,"scenes":[{"nodes":[0,1]}])";
             p.nodes = R"("nodes":[{"mesh":0},{"mesh":0,"scale":[2,2,2]}])";
         }),
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
         {0, 1, 2, 3, 4, 5}},
        {"interleaved vertices: a stride of 16 from an offset",
         gltfWith([&](Parts& p) {
             // The last vertex needs no full stride: 2 * 16 + 12 = 44 bytes. The 9s between the
             // positions and the four bytes in front of them would turn up in the vertices if the
             // stride or the offset were ignored.
             p.views =
                 R"("bufferViews":[{"buffer":0,"byteOffset":4,"byteLength":44,"byteStride":16}])";
             quadBuffer(p, interleaved);
         }),
         triangle,
         {0, 1, 2}},
    };
    for (const GoodGltf& c : cases) {
        Mesh mesh;
        ASSERT_EQ(readGltf(c.file, mesh), "") << c.what;
        // The size has to match before the loop below, which indexes the expected vertices by the
        // mesh's own count; hence ASSERT here and EXPECT further down.
        ASSERT_EQ(mesh.vertices.size(), c.fileVertices.size()) << c.what;
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const Vec3& f = c.fileVertices[i];
            // The expected point goes through storedFromYUp and is then compared bit for bit, so a
            // new case needs transforms whose results are exact in floats, down to the sign of a
            // zero.
            EXPECT_TRUE(sameBits(mesh.vertices[i], storedFromYUp(f.x, f.y, f.z)))
                << c.what << " vertex " << i << ": " << mesh.vertices[i].x << " "
                << mesh.vertices[i].y << " " << mesh.vertices[i].z;
        }
        EXPECT_EQ(mesh.corners, c.corners) << c.what;
    }
}

// A chain of n nodes, the last one placing the triangle.
std::string nodeChain(size_t n) {
    // nodeChain(3) gives node 0 with child 1, node 1 with child 2, and node 2 with the mesh.
    // Writing i + 1 < n rather than i < n - 1 keeps n = 0 from wrapping round; 0 and 1 both give
    // the mesh node alone.
    std::string nodes = R"("nodes":[)";
    for (size_t i = 0; i + 1 < n; ++i) nodes += R"({"children":[)" + std::to_string(i + 1) + "]},";
    return nodes + R"({"mesh":0}])";
}

// Most cases spoil a single thing in the good triangle, and the whole message is compared, so
// rewording a refusal in the reader means changing its line here.
TEST(GltfReader, RefusesWhatItCannotDrawInOneLineAndKeepsNothing) {
    // The brackets are balanced, which leaves the depth as the only reason to refuse this text.
    const std::string deepJson = R"({"asset":{"version":"2.0"},"extras":)" +
                                 std::string(200000, '[') + std::string(200000, ']') + "}";
    // A GLB whose BIN chunk claims its own 8-byte header's worth past the file.
    std::string overread =
        glb(gltfWith([](Parts& p) { p.buffers = R"("buffers":[{"byteLength":36}])"; }), TRIANGLE);
    // The file ends with the 36 data bytes, and the 8 before them are the chunk's length and type,
    // so this spot is the length. It becomes 0x2c = 44, which is 36 + 8. The offset holds because
    // 36 bytes need no padding.
    std::memcpy(&overread[overread.size() - 36 - 8], "\x2c\x00\x00\x00", 4);
    std::string glb1 = glb(gltf({}), "");
    // The version follows the four letters of the magic, and byte 4 is its low byte, so 2 becomes
    // 1 while the rest of the GLB stays well formed.
    glb1[4] = 1;
    const struct {
        const char* what;
        std::string file;
        std::string why;
        // Defaulted, so only the two limit cases at the end set it: vertices first, then faces.
        ModelLimits limits = {};
    } cases[] = {
        // The files that crashed the reader kept before, as glTF 2.0.
        {"a node that lists itself as a child",
         gltfWith([](Parts& p) { p.nodes = R"("nodes":[{"mesh":0,"children":[0]}])"; }),
         "node 0 is reached twice (a cycle, or a node of two parents)"},
        {"a two-node cycle", gltfWith([](Parts& p) {
             p.nodes = R"("nodes":[{"mesh":0,"children":[1]},{"children":[0]}])";
         }),
         "node 0 is reached twice (a cycle, or a node of two parents)"},
        {"a node of two parents", gltfWith([](Parts& p) {
             // Both parents have to be roots of the scene, so that the walk arrives at node 2 once
             // through each of them.
             p.nodes = R"("nodes":[{"children":[2]},{"children":[2]},{"mesh":0}])";
             p.scenes = R"("scene":0,"scenes":[{"nodes":[0,1]}])";
         }),
         "node 2 is reached twice (a cycle, or a node of two parents)"},
        {"a chain of 100,000 nodes", gltfWith([](Parts& p) { p.nodes = nodeChain(100000); }),
         "nodes nested deeper than 1000"},
        {"JSON nested 200,000 deep", deepJson, "JSON nested deeper than 64 levels"},
        {"an accessor of 6 over a view of 3 vertices", gltfWith([](Parts& p) {
             // Six elements of 12 bytes need 72, twice what the view holds.
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3"}])";
         }),
         "mesh 0 primitive 0 positions: accessor 0 (6 elements of 12 bytes from byte 0) passes "
         "the end of buffer view 0 (36 bytes)"},
        {"an index view without byteLength", gltfWith([](Parts& p) {
             p.meshes = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}])";
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
                 R"({"bufferView":1,"componentType":5121,"count":3,"type":"SCALAR"}])";
             p.views =
                 R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":0}])";
         }),
         "a buffer view has no byteLength"},
        {"an accessor without count", gltfWith([](Parts& p) {
             p.accessors = R"("accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3"}])";
         }),
         "an accessor has no count"},
        // glTF 1.0, whose reader was the one that crashed.
        {"glTF 1.0",
         R"({"asset":{"version":"1.0"},"scene":"s","scenes":{"s":{"nodes":["n"]}},)"
         R"("nodes":{"n":{"children":["n"],"meshes":["m"]}}})",
         "glTF 1.0, which is obsolete and not read (glTF 2.0 is)"},
        {"a GLB of version 1", glb1,
         "GLB of glTF 1.0, which is obsolete and not read (glTF 2.0 is)"},
        {"glTF 3.0", gltfWith([](Parts& p) { p.version = "3.0"; }),
         "glTF version 3.0 is not read (2.0 is)"},
        {"no asset", R"({"nodes":[]})", "no asset with its version"},
        {"not JSON", "{\"asset\" 12}",
         "not JSON: parse error at line 1, column 11: syntax error "
         "while parsing object separator - unexpected number "
         "literal; expected ':'"},
        {"JSON that is no object", "[1, 2, 3, 4]", "JSON that is not an object"},
        // The library's reading of a BIN chunk trusted its length: 8 bytes past the file.
        {"a GLB's BIN chunk past its length", overread,
         "GLB BIN chunk of 44 bytes past the GLB length " + std::to_string(overread.size())},
        {"a GLB cut short", glb(gltf({}), "").substr(0, 30),
         "GLB length " + std::to_string(glb(gltf({}), "").size()) + " past the file's 30 bytes"},
        {"a buffer view past its buffer", gltfWith([](Parts& p) {
             // The view's length alone would fit the buffer; it is the offset that takes its end
             // to 8 + 36 = 44, past 36.
             p.views = R"("bufferViews":[{"buffer":0,"byteOffset":8,"byteLength":36}])";
         }),
         "mesh 0 primitive 0 positions: buffer view 0 (36 bytes from byte 8) passes the end of "
         "buffer 0 (36 bytes)"},
        {"a stride shorter than the element", gltfWith([](Parts& p) {
             p.views = R"("bufferViews":[{"buffer":0,"byteLength":36,"byteStride":8}])";
         }),
         "mesh 0 primitive 0 positions: buffer view 0 has a stride of 8 bytes, less than accessor "
         "0's elements of 12"},
        {"a sparse accessor", gltfWith([](Parts& p) {
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                 R"("sparse":{"count":1,"indices":{"bufferView":0,"componentType":5121},)"
                 R"("values":{"bufferView":0}}}])";
         }),
         "mesh 0 primitive 0 positions: accessor 0 is sparse, which is not read"},
        {"positions of shorts", gltfWith([](Parts& p) {
             // Three elements of three shorts are 18 bytes and fit the view, so the refusal can
             // only come from the component type.
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5122,"count":3,"type":"VEC3"}])";
         }),
         "mesh 0 primitive 0: positions are not three floats (accessor 0)"},
        {"an accessor of no elements", gltfWith([](Parts& p) {
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":0,"type":"VEC3"}])";
         }),
         "mesh 0 primitive 0 positions: accessor 0 has a count of 0"},
        {"an index past the vertices", gltfWith([](Parts& p) {
             // The indices are read out of the position bytes, which saves a second buffer. Corner
             // 0 reads 0, which is in range; corner 1 reads 128 and is the one the message names,
             // though corner 2 with 63 is out of range too.
             p.meshes = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}])";
             // bytes 13 to 15 of the positions, of the float 1: 0, 128, 63
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
                 R"({"bufferView":0,"byteOffset":13,"componentType":5121,"count":3,"type":"SCALAR"}])";
         }),
         "mesh 0 primitive 0 names vertex 128 of 3 at corner 1"},
        {"corners that are not whole triangles", gltfWith([](Parts& p) {
             // Without indices the vertices themselves are the corners, so a count of 2 leaves
             // part of a triangle.
             p.accessors =
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"}])";
         }),
         "mesh 0 primitive 0 has 2 corners, not whole triangles"},
        {"a mode of no kind", gltfWith([](Parts& p) {
             p.meshes = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":9}]}])";
         }),
         "mesh 0 primitive 0 has mode 9, which is none of glTF's"},
        {"a node's matrix of 15 numbers", gltfWith([](Parts& p) {
             p.nodes = R"("nodes":[{"mesh":0,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0]}])";
         }),
         "node 0 has a matrix of 15 numbers, not 16"},
        {"a rotation of 3 numbers",
         gltfWith([](Parts& p) { p.nodes = R"("nodes":[{"mesh":0,"rotation":[0,0,1]}])"; }),
         "node 0 has a rotation of 3 numbers, not 4"},
        {"a node's mesh that is not there",
         gltfWith([](Parts& p) { p.nodes = R"("nodes":[{"mesh":4}])"; }),
         "node 0 names mesh 4 of 1"},
        {"a scene's node that is not there",
         gltfWith([](Parts& p) { p.scenes = R"("scene":0,"scenes":[{"nodes":[7]}])"; }),
         "scene 0 names node 7 of 1"},
        {"a default scene that is not there", gltfWith([](Parts& p) { p.scenes = R"("scene":2)"; }),
         "the default scene is scene 2 of 0"},
        {"a required extension that changes the geometry", gltfWith([](Parts& p) {
             // The geometry itself is the plain, readable triangle: requiring the extension is
             // enough for a refusal, whether or not a primitive uses it.
             p.extra = R"("extensionsRequired":["KHR_draco_mesh_compression"])";
         }),
         "needs the extension KHR_draco_mesh_compression, which is not read"},
        {"a data: URI shorter than its byteLength", gltfWith([](Parts& p) {
             // The base64 is well formed but decodes to 36 bytes, not the 40 stated; the reader
             // has one message for both faults.
             p.buffers = R"("buffers":[{"byteLength":40,"uri":")" + dataUri(TRIANGLE) + R"("}])";
         }),
         "buffer 0: its data: URI is not base64 of its byteLength"},
        {"lines alone", gltfWith([](Parts& p) {
             // A primitive of lines is skipped without complaint, as the cases that read show. The
             // refusal comes from having no triangle left at the end.
             p.meshes = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":1}]}])";
         }),
         "no triangles"},
        {"more vertices than the limit", gltf({}), "too many vertices (more than 2)", {2, 8}},
        {"more faces than the limit",
         gltfWith([](Parts& p) {
             // Two placements give 2 faces and 6 vertices. The vertex limit of 8 is high enough
             // that only the face limit of 1 is passed.
             p.scenes = R"("scene":0,"scenes":[{"nodes":[0,1]}])";
             p.nodes = R"("nodes":[{"mesh":0},{"mesh":0}])";
         }),
         "too many faces (more than 1)",
         {8, 1}},
    };
    for (const auto& c : cases) {
        Mesh mesh;
        EXPECT_EQ(readGltf(c.file, mesh, {}, c.limits), c.why) << c.what;
        EXPECT_TRUE(mesh.vertices.empty() && mesh.corners.empty()) << c.what;
    }
}

// A glTF file's buffer in another file: only a relative name inside the
// model's folder reaches the folder; every other name is refused before
// anything is opened.
TEST(GltfReader, ReadsBuffersOnlyFromFilesInTheModelsFolder) {
    const std::string rule = ": only files in the model's folder are read";
    // The uri is pasted into the JSON unescaped, so a backslash needs JSON's escape on top of
    // C++'s: four in the source are two in the JSON and one in the name the reader sees.
    auto naming = [](const std::string& uri, size_t byteLength = 36) {
        return gltfWith([&](Parts& p) {
            p.buffers = R"("buffers":[{"byteLength":)" + std::to_string(byteLength) +
                        R"(,"uri":")" + uri + R"("}])";
        });
    };
    // The messages and the names asked for are the decoded ones: %20 reaches the folder as a
    // space, and %2e%2e is refused as "..". Percent escapes therefore have to be undone before the
    // folder rule is applied.
    const struct {
        std::string file;
        std::string why;
        std::string asked;  // the name the folder is asked for, or ""
    } cases[] = {
        {naming("triangle.bin"), "", "triangle.bin"},
        {naming("parts/triangle.bin"), "", "parts/triangle.bin"},
        {naming("./tri%20angle.bin"), "", "./tri angle.bin"},
        {naming("../triangle.bin"),
         "buffer 0 names a file outside the model's folder (../triangle.bin)" + rule, ""},
        {naming("parts/../../triangle.bin"),
         "buffer 0 names a file outside the model's folder (parts/../../triangle.bin)" + rule, ""},
        {naming("%2e%2e/triangle.bin"),
         "buffer 0 names a file outside the model's folder (../triangle.bin)" + rule, ""},
        {naming("..\\\\triangle.bin"),
         "buffer 0 names a file outside the model's folder (..\\triangle.bin)" + rule, ""},
        {naming("/etc/passwd"), "buffer 0 names an absolute path (/etc/passwd)" + rule, ""},
        {naming("\\\\\\\\server\\\\x.bin"),
         "buffer 0 names an absolute path (\\\\server\\x.bin)" + rule, ""},
        {naming("C:/triangle.bin"), "buffer 0 names a URL or a drive (C:/triangle.bin)" + rule, ""},
        {naming("http://example.invalid/triangle.bin"),
         "buffer 0 names a URL or a drive (http://example.invalid/triangle.bin)" + rule, ""},
        {naming("file:///etc/passwd"),
         "buffer 0 names a URL or a drive (file:///etc/passwd)" + rule, ""},
        {naming("data:text/html,hello"),
         "buffer 0 is a data: URI of a kind not read (base64 of application/octet-stream or "
         "application/gltf-buffer is)",
         ""},
        {naming(""), "buffer 0 has no uri", ""},
        {gltfWith([](Parts& p) {
             // The triangle needs only buffer 0, and no view names buffer 1, yet its uri alone
             // refuses the file.
             p.buffers = R"("buffers":[{"byteLength":36,"uri":")" + dataUri(TRIANGLE) +
                         R"("},{"byteLength":36,"uri":"../x.bin"}])";
         }),
         "buffer 1 names a file outside the model's folder (../x.bin)" + rule, ""},
        {naming("missing.bin"), "buffer 0 (missing.bin): no such file", "missing.bin"},
        {naming("triangle.bin", 40),
         "buffer 0 (triangle.bin): the file's size is not the buffer's byteLength", "triangle.bin"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        // Stands in for the disk: it notes each name it is asked for and answers with the same 36
        // bytes, whatever the name. The case with a byteLength of 40 fails on that size.
        const ModelFolderReader folder = [&asked](const std::string& path,
                                                  std::vector<uint8_t>& bytes) -> std::string {
            // Noted before the answer is chosen, so a request for a file that is missing counts as
            // well.
            asked.push_back(path);
            if (path == "missing.bin") return "no such file";
            bytes = bytesOf(TRIANGLE);
            return {};
        };
        Mesh mesh;
        EXPECT_EQ(readGltf(c.file, mesh, folder), c.why) << c.file.substr(0, 300);
        // The whole list is compared: a good name is asked for exactly once, and a name the rule
        // refuses must not reach the folder at all. Checking the message alone would miss a file
        // opened first and refused afterwards.
        EXPECT_EQ(asked,
                  c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked})
            << c.file.substr(0, 300);
        EXPECT_EQ(mesh.vertices.size(), c.why.empty() ? 3u : 0u);
    }
    // Without a folder no file is read: a separate buffer is refused, with
    // what to use instead.
    Mesh mesh;
    EXPECT_EQ(readGltf(naming("triangle.bin"), mesh),
              "buffer 0 is in another file (triangle.bin), which a model without a folder cannot "
              "read: use .glb or data: URIs");
}

// A scratch folder of the test's own (the test binaries of both builds run
// at once), removed after it.
class ScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name keeps two tests of one process apart, and the process id keeps apart two
        // binaries running the same test.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("spinlab-") + test->name() + "-" + std::to_string(getpid()));
        // A run that was killed never reached TearDown, and its process id can come round again,
        // so any leftover is cleared before the folder is made.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the next line of a test reads it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Reads the file and hands its bytes to openModelBytes with the name, returning "" or the
    // refusal. The model itself lands in globals such as renderState, ModelVertices and
    // ModelFaces, so a test has to look at them before it opens another file.
    std::string open(const std::string& name, bool hasFolder = true) const {
        // The name "-" takes its bytes from the scratch file "stdin", but is still passed on as
        // "-", so the code under test treats it as standard input.
        std::ifstream in(name == "-" ? path("stdin") : name, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return openModelBytes(name, bytes, false, hasFolder);
    }
    std::filesystem::path dir_;
};

using GltfFile = ScratchFolder;

// The shells' path: the buffer is read from the model's folder, whatever
// the current folder; standard input and the page have none.
TEST_F(GltfFile, ABufferBesideItIsReadFromTheModelsFolderAlone) {
    const std::string named = gltfWith(
        [](Parts& p) { p.buffers = R"("buffers":[{"byteLength":36,"uri":"triangle.bin"}])"; });
    write("triangle.gltf", named);
    write("triangle.bin", TRIANGLE);
    ASSERT_EQ(open(path("triangle.gltf")), "");
    EXPECT_EQ(renderState.faceCount, 1u);
    // The same file that was just read, with triangle.bin still beside it: only the flag differs,
    // so the refusal comes from having no folder.
    EXPECT_EQ(open(path("triangle.gltf"), false),
              "buffer 0 is in another file (triangle.bin), which a model without a folder cannot "
              "read: use .glb or data: URIs");
    // A GLB (told by its content, whatever its name) naming a separate buffer.
    write("stdin", glb(named, ""));
    // hasFolder keeps its default of true here; the name "-" alone is enough to leave the model
    // without a folder.
    EXPECT_EQ(open("-"),
              "buffer 0 is in another file (triangle.bin), which a model without a folder cannot "
              "read: use .glb or data: URIs");
    write("triangle.obj", glb(gltf({}), ""));
    EXPECT_EQ(open(path("triangle.obj")), "");
    // Removed only now, since the first open above needs it. What follows checks that the system's
    // reason for a failed open reaches the message.
    std::filesystem::remove(path("triangle.bin"));
    // The text for ENOENT belongs to the C library, so it is asked for rather than written out.
    EXPECT_EQ(open(path("triangle.gltf")),
              "buffer 0 (triangle.bin): " + std::string(std::strerror(ENOENT)));
}

// The cases fix which sign wins: a GLB's magic outweighs a .obj extension, the extension's case
// does not matter, and only the last extension counts, so JSON named bunny.gltf.txt stays unread.
// JSON under a name with no extension is taken as glTF.
TEST(ModelFormat, GltfGoesByItsExtensionOrAGlbsMagic) {
    const std::string json = R"({"asset":{"version":"2.0"}})", magic = "glTF\x02";
    const struct {
        const char* name;
        std::string content;
        ModelFormat format;
    } cases[] = {
        {"bunny.gltf", json, ModelFormat::Gltf}, {"BUNNY.GLB", json, ModelFormat::Gltf},
        {"bunny.glb", magic, ModelFormat::Gltf}, {"-", magic, ModelFormat::Gltf},
        {"bunny.obj", magic, ModelFormat::Gltf}, {"bunny.gltf.txt", json, ModelFormat::Unread},
        {"bunny", json, ModelFormat::Gltf},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.content.data());
        EXPECT_EQ(chooseModelFormat(c.name, data, c.content.size()), c.format) << c.name;
    }
}

TEST(MeshWeld, CornersAtOnePositionBecomeOneVertexNumberedByFirstUse) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{1, 1, 0};
    // The smallest float above 0, one bit away from a's x, so a weld that used any tolerance would
    // merge the two and fail the last case.
    const Vec3 nearA{std::nextafter(0.0f, 1.0f), 0, 0};
    const struct {
        const char* what;
        // Vertices first, then corners. In the first case corner 3 is c again and takes c's number
        // 2, corner 4 is b and takes 1, and corner 5 is the new d and gets 3: 0, 1, 2, 2, 1, 3.
        Mesh mesh;
        std::vector<Vec3> vertices;
        std::vector<uint32_t> corners;
    } cases[] = {
        {"two faces of three corners each, as STL stores them",
         {{a, b, c, c, b, d}, {0, 1, 2, 3, 4, 5}},
         {a, b, c, d},
         {0, 1, 2, 2, 1, 3}},
        {"numbered in the order the corners first use them; unused vertices dropped",
         {{a, b, c, d}, {3, 0, 2}},
         {d, a, c},
         {0, 1, 2}},
        {"-0 and +0 are one position, the first one kept",
         {{{-0.0f, 0, 0}, b, c, a, b, c}, {0, 1, 2, 3, 4, 5}},
         {{-0.0f, 0, 0}, b, c},
         {0, 1, 2, 0, 1, 2}},
        {"positions a bit apart stay apart",
         {{a, b, c, nearA}, {0, 1, 2, 3, 1, 2}},
         {a, b, c, nearA},
         {0, 1, 2, 3, 1, 2}},
    };
    for (const auto& k : cases) {
        // The weld works in place and the cases are const, so it gets a copy.
        Mesh mesh = k.mesh;
        weldVertices(mesh);
        ASSERT_EQ(mesh.vertices.size(), k.vertices.size()) << k.what;
        // Compared by bits because the case of the two zeros expects the first corner's -0 to be
        // kept, which == could not tell from +0.
        for (size_t i = 0; i < k.vertices.size(); ++i)
            EXPECT_TRUE(sameBits(mesh.vertices[i], k.vertices[i])) << k.what << " " << i;
        EXPECT_EQ(mesh.corners, k.corners) << k.what;
    }
}

// The bunny as the field's tool writes it: assimp exports of the binary
// PLY (whose floats it copies exactly) as GLB and as glTF with its .bin
// beside it. Each reads, welded, as the OBJ's vertices and faces, bit for
// bit.
using BunnyExports = ScratchFolder;

TEST_F(BunnyExports, GlbAndGltfWrittenByAssimpReadAsTheObj) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly starts no processes (the web lane reads these files through "
                    "the render tool's tests)";
#else
    const Bunny bunny = readBunny();
    ASSERT_EQ(bunny.problem, "");
    write("bunny-binary.ply", bunnyBinaryPly(bunny));
    std::string objText = bunnyObj(bunny);
    Mesh obj;
    ASSERT_EQ(readObjMesh(reinterpret_cast<const uint8_t*>(objText.data()), objText.size(), obj),
              "");
    // A model opened through openModelBytes comes out welded, so the OBJ's mesh has to be welded
    // too before counts, order and corners can be compared.
    weldVertices(obj);
    // Each string is a file name and assimp's format option together. path() puts the folder in
    // front of both, and the shell splits them at the space because the command is not quoted; the
    // scratch folder's own path must therefore contain no spaces.
    for (const char* file : {"bunny.glb -fglb2", "bunny.gltf -fgltf2"}) {
        const std::string command =
            "assimp export " + path("bunny-binary.ply") + " " + path(file) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command << " (is assimp-utils installed?)";
    }
    // Shows that the glTF export did put its buffer in a file of its own, so opening bunny.gltf
    // below exercises the read from the model's folder.
    ASSERT_TRUE(std::filesystem::exists(path("bunny.bin")));
    for (const char* name : {"bunny.glb", "bunny.gltf"}) {
        ASSERT_EQ(open(path(name)), "") << name;
        // Checked before the loop indexes ModelVertices by the OBJ's count. Each open replaces the
        // model in the globals, so all comparisons for one file are made before the next is
        // opened.
        ASSERT_EQ(ModelVertices.size(), obj.vertices.size()) << name;
        for (size_t i = 0; i < obj.vertices.size(); ++i)
            ASSERT_TRUE(sameBits(ModelVertices[i], obj.vertices[i])) << name << " " << i;
        // ModelFaces holds one entry more than the corners, at its end, which the comparison
        // leaves out.
        ASSERT_EQ(std::vector<uint32_t>(ModelFaces.begin(), ModelFaces.end() - 1), obj.corners)
            << name;
    }
#endif
}

}  // namespace
