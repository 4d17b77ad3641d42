/*
 * Tests the 3DS reader and validator on hand-built chunk files and on the embedded knot, plus the
 * generator that builds the knot. The builders return the offsets of the chunks they wrote, so a
 * test can damage one field and name the offset at which the validator must report it. Loading
 * leaves its result in the shared ModelVertices, ModelFaces and renderState, so a test that
 * compares two loads copies the first one. Many tests first fill the arrays with junk, so that
 * leftovers of an earlier load cannot pass for a result. The generator tests exist only where
 * SPINLAB_GEN_MODEL_TOOL is defined and run the tool through the shell.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/model_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian chunk writer for hand-made files; begin() returns the chunk's offset.
struct ChunkWriter {
    Bytes bytes;
    // Offsets of the chunks begun but not yet ended, innermost last. end() closes the last one, so
    // every begin() needs its own end(), in reverse order.
    std::vector<size_t> open;

    void u16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // The + 1 copies the terminating zero too, which ends an object name in the file.
    void text(const char* s) { bytes.insert(bytes.end(), s, s + std::strlen(s) + 1); }
    size_t begin(uint16_t id) {
        open.push_back(bytes.size());
        u16(id);
        // Placeholder for the length, which is known only once the contents are written; end()
        // fills it in.
        u32(0);
        return open.back();
    }
    void end() {
        // The length counts the chunk's own 6-byte header and all chunks nested in it: a chunk
        // holding one u32 gets 6 + 4 = 10.
        const uint32_t length = uint32_t(bytes.size() - open.back());
        // The length field lies 2 bytes in, behind the id. Copying the value as it lies in memory
        // gives the file's byte order on a little-endian host only; the put and get helpers below
        // rely on the same.
        std::memcpy(&bytes[open.back() + 2], &length, 4);
        open.pop_back();
    }
};

// Overwrites bytes in place and never grows the vector, so at + 2 must not exceed its size. The
// two helpers below need at + 4 in the same way.
void put16(Bytes& b, size_t at, uint16_t v) {
    std::memcpy(&b[at], &v, 2);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}
void putF32(Bytes& b, size_t at, float v) {
    std::memcpy(&b[at], &v, 4);
}
uint32_t get32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// File coordinates of vertex i of the object whose vertices start at value base.
Vec3 fileVertex(int base, int i) {
    // The three coordinates differ for nearly every i, so a wrong axis order shows. Halves and
    // quarters of small integers are exact in float, and vertex 0 gets z = -0.0, whose sign a
    // bitwise comparison also checks.
    return {float(base + i), 0.5f * i, -0.25f * i};
}

// Offsets into the finished file. All are chunk headers except name, which is the first letter of
// the text. Behind a vertices or faces header the count is at + 6 and the first record at + 8.
struct ObjectLayout {
    size_t object, name, mesh, vertices, faces;
};

// A named object with a triangle mesh: n vertices, m faces (i, i+1, i+2) mod n,
// and optionally the smoothing groups behind the faces.
ObjectLayout writeObject(ChunkWriter& w, const char* name, int base, int n, int m, bool smoothing) {
    // Counts go into 16-bit fields, so n and m must stay at or below 65535. The modulo keeps every
    // index below n even when there are more faces than vertices: with n = 8313, face 8312 is
    // (8312, 0, 1).
    ObjectLayout at;
    at.object = w.begin(0x4000);
    at.name = w.bytes.size();
    w.text(name);
    at.mesh = w.begin(0x4100);
    at.vertices = w.begin(0x4110);
    w.u16(uint16_t(n));
    for (int i = 0; i < n; ++i) {
        const Vec3 v = fileVertex(base, i);
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.z);
    }
    w.end();
    at.faces = w.begin(0x4120);
    w.u16(uint16_t(m));
    for (int f = 0; f < m; ++f) {
        for (int k = 0; k < 3; ++k) w.u16(uint16_t((f + k) % n));
        // The flags word makes each face record 8 bytes long: three indices and this.
        w.u16(0);
    }
    // The smoothing chunk, one u32 per face, is nested in the face list chunk, which is still open
    // here. The face list's length therefore covers more than its faces.
    if (smoothing) {
        w.begin(0x4150);
        for (int f = 0; f < m; ++f) w.u32(1);
        w.end();
    }
    // Closes the face list, the mesh and the object, in that order.
    w.end();
    w.end();
    w.end();
    return at;
}

// A finished file with the header offsets of its main parts. They were noted while writing and
// hold for bytes as built; a test that changes the data works on a copy or only patches fields in
// place.
struct TwoObjects {
    Bytes bytes;
    size_t version, editor, material, keyframer;
    ObjectLayout a, b;
};

// Objects of aVertices and 20 vertices with a material block between them and a
// keyframer behind the editor. With decoys, the material block and the keyframer
// each hold a complete object chunk that the walk must never search for.
TwoObjects twoObjectFile(bool decoys, int aVertices = 10, int aFaces = 6) {
    ChunkWriter w;
    TwoObjects file;
    w.begin(0x4D4D);
    file.version = w.begin(0x0002);
    w.u32(3);
    w.end();
    file.editor = w.begin(0x3D3D);
    w.begin(0x3D3E);
    w.u32(3);
    w.end();
    // Only the first object has a smoothing chunk, so the walk meets both a face list with
    // something behind its faces and one that ends with them.
    file.a = writeObject(w, "first", 0, aVertices, aFaces, true);
    file.material = w.begin(0xAFFF);
    w.begin(0xA000);
    w.text("paint");
    w.end();
    // Five vertices at base 500, in neither real object: if the walk searched this block, counts
    // and coordinates would both change.
    if (decoys) writeObject(w, "decoy", 500, 5, 2, false);
    w.end();
    file.b = writeObject(w, "second", 100, 20, 12, false);
    // Ends the editor chunk, so the keyframer that follows is its sibling inside the main chunk.
    w.end();
    file.keyframer = w.begin(0xB000);
    w.begin(0xB009);
    w.u32(0);
    w.end();
    if (decoys) writeObject(w, "decoy", 700, 7, 3, false);
    w.end();
    w.end();
    file.bytes = std::move(w.bytes);
    return file;
}

// Objects of one triangle each, every one inside the face list of the one
// before (the walk goes on from behind the last face, at whatever depth
// that is). Returns the offset of the innermost object's vertex list.
size_t writeNestedObjects(ChunkWriter& w, int objects) {
    w.begin(0x4000);
    w.text("nest");
    w.begin(0x4100);
    const size_t vertices = w.begin(0x4110);
    w.u16(3);
    for (int i = 0; i < 3; ++i) {
        // The base falls by 10 with each level, so the outermost of four objects starts at 40 and
        // the innermost at 10.
        const Vec3 v = fileVertex(10 * objects, i);
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.z);
    }
    w.end();
    w.begin(0x4120);
    w.u16(1);
    for (const uint16_t corner : {0, 1, 2, 0}) w.u16(corner);  // three indices and flags
    // The recursion runs before the face list is ended, which puts the next object behind this
    // one's only face. Each level passes the deepest offset up unchanged; the last level returns
    // its own vertex list.
    const size_t innermost = objects > 1 ? writeNestedObjects(w, objects - 1) : vertices;
    w.end();
    w.end();
    w.end();
    return innermost;
}

struct NestedFile {
    Bytes bytes;
    size_t innermostVertices;
};

// Main and editor chunks around the nested objects.
NestedFile nestedObjectFile(int objects) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    const size_t innermost = writeNestedObjects(w, objects);
    w.end();
    w.end();
    return {std::move(w.bytes), innermost};
}

// Limits small enough for the fixtures to reach: the design's 8333 of each.
constexpr ModelLimits SMALL_LIMITS = {8333, 8333};

void fillModelWithJunk() {
    // Sizing comes first because the fills below reach only elements that exist. The sizes match
    // no model in these tests.
    sizeMeshArrays(1234, 4321);
    std::fill(ModelFaces.begin(), ModelFaces.end(), 0x5A5A5A5Au);
    std::fill(ModelVertices.begin(), ModelVertices.end(), Vec3{1e9f, -1e9f, 5.0f});
}

bool sameBits(const Vec3& a, const Vec3& b) {
    // Stricter than comparing floats: 0.0 and -0.0 count as different here, so a value must pass
    // through the reader without any arithmetic that changes its bits.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Its callers are all inside the generator block below, so without that tool it has none and would
// draw a warning. A file that cannot be opened gives empty bytes, not an error.
[[maybe_unused]] Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offset of the first vertex record of the embedded file: main, version,
// editor, mesh version and master scale headers, the object header and
// name, the mesh header, the vertex list header and count.
constexpr size_t EMBEDDED_FIRST_VERTEX = 6 + 10 + 6 + 10 + 10 + 6 + 11 + 6 + 8;

TEST(EmbeddedModel, LoadsTheKnotWithAxesExchangedAndTerminator) {
    fillModelWithJunk();
    loadModel3ds();
    ASSERT_EQ(renderState.vertexCount, 1573);
    ASSERT_EQ(renderState.faceCount, 2880);

    float file[3];
    std::memcpy(file, EmbeddedModel3ds + EMBEDDED_FIRST_VERTEX, sizeof file);
    // The reader turns file (x, y, z) into model (y, z, x); bitwise equality shows that the values
    // are only moved, not scaled.
    EXPECT_TRUE(sameBits(ModelVertices[0], Vec3{file[1], file[2], file[0]}));

    // A ring has 13 vertices, so vertex 13 is side 0 of ring 1. The quad 0, 13, 14, 1 is split
    // along its diagonal 0-14 into two triangles of the same winding.
    const uint32_t firstQuad[6] = {0, 13, 14, 0, 14, 1};
    EXPECT_EQ(std::memcmp(ModelFaces.data(), firstQuad, sizeof firstQuad), 0);
    // One word more than three indices per face; the extra one is the terminator checked next.
    EXPECT_EQ(ModelFaces.size(), 3u * 2880 + 1);
    EXPECT_EQ(ModelFaces[3 * 2880], FACE_TERMINATOR);
}

// Closed and consistently wound: every directed edge once, its reverse once.
TEST(EmbeddedModel, IsAClosedConsistentlyWoundTubeOfRings) {
    loadModel3ds();
    std::map<std::pair<int, int>, int> edges;
    std::vector<bool> used(renderState.vertexCount, false);
    for (uint32_t f = 0; f < renderState.faceCount; ++f) {
        const uint32_t* face = &ModelFaces[3 * f];
        ASSERT_TRUE(face[0] != face[1] && face[1] != face[2] && face[0] != face[2]) << f;
        // The cross product of two edges is zero for a triangle without area, so this catches
        // corners that are distinct in number but lie on one line or in one place.
        Vec3 e1, e2, n;
        vecSub(ModelVertices[face[0]], ModelVertices[face[1]], e1);
        vecSub(ModelVertices[face[1]], ModelVertices[face[2]], e2);
        vecCross(e1, e2, n);
        ASSERT_GT(vecDot(n, n), 0.0) << f;
        for (int k = 0; k < 3; ++k) {
            ++edges[{face[k], face[(k + 1) % 3]}];
            used[face[k]] = true;
        }
    }
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << edge.first << "-" << edge.second;
        // The map holds one entry per directed edge and every entry must have count 1, so finding
        // the reverse key means it too occurs exactly once. A hole would lack the reverse; a
        // flipped face would count an edge twice.
        ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
    // Side 12 of each ring and all of ring 120 repeat side 0 / ring 0 unused.
    for (uint32_t v = 0; v < renderState.vertexCount; ++v) {
        const int ring = v / 13, side = v % 13;
        const bool repeat = ring == 120 || side == 12;
        EXPECT_EQ(used[v], !repeat) << v;
        if (repeat) {
            // The repeat's original: v = 25 is ring 1, side 12, and its twin is 13; v = 1572 is
            // ring 120, side 12, and wraps both ways to 0. The positions need only be close,
            // because the two are computed separately in the file's data.
            const int twin = (ring % 120) * 13 + side % 12;
            Vec3 d;
            vecSub(ModelVertices[v], ModelVertices[twin], d);
            EXPECT_LT(std::sqrt(vecDot(d, d)), 0.002) << v;
        }
        EXPECT_LT(std::sqrt(vecDot(ModelVertices[v], ModelVertices[v])), 109.0) << v;
    }
}

// Needs the model generator, which is built with the tools.
#ifdef SPINLAB_GEN_MODEL_TOOL
TEST(EmbeddedModel, GeneratorRebuildsTheCommittedFileByteForByte) {
    // Both test binaries run this at once under ctest -j: one file each.
    const std::string out =
        testing::TempDir() + "spinlab_gen_model_test_" + std::to_string(getpid()) + ".3ds";
    // Both paths are quoted so that the shell keeps a path with spaces as one argument.
    const std::string command = std::string("\"") + SPINLAB_GEN_MODEL_TOOL + "\" \"" + out + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes generated = readFile(out);
    std::remove(out.c_str());
    const Bytes committed = readFile(std::string(SPINLAB_SOURCE_DIR) + "/model/torus_knot.3ds");
    // Checked before the contents, so an output file that was never written, read as empty, stops
    // the test here.
    ASSERT_EQ(generated.size(), 53801u);
    EXPECT_TRUE(generated == committed);
    const Bytes embedded(EmbeddedModel3ds, EmbeddedModel3ds + EmbeddedModel3dsSize);
    EXPECT_TRUE(generated == embedded);
}

// The generator with arguments; its standard error, and the exit code.
struct GeneratorRun {
    int exitCode;
    std::string err;
};
// The arguments reach the shell as they are. Callers can therefore add redirections such as
// >/dev/full, and must quote their own paths.
GeneratorRun runGenerator(const std::string& args) {
    const std::string err =
        testing::TempDir() + "spinlab_gen_model_err_" + std::to_string(getpid()) + ".txt";
    const int status = std::system(
        (std::string("\"") + SPINLAB_GEN_MODEL_TOOL + "\" " + args + " 2>\"" + err + "\"").c_str());
    const Bytes text = readFile(err);
    std::remove(err.c_str());
    // Exit code -1 stands for a status that is not a normal exit, which no expected code equals.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
}

// Usage errors exit with 2, write faults with 1. In the size case, 70000 rings of 120 sides make
// 70000 * 120 * 2 = 16800000 faces, over the limit. At 273 strips an object that is 257 objects,
// each repeating one ring: 70257 rings of 121 vertices, or 8501097. /dev/full is the Linux device
// on which every write fails for lack of space.
TEST(ModelGenerator, UsageErrorsAndWriteFaultsAreOneLine) {
    const std::string missing = testing::TempDir() + "spinlab-no-such-folder/knot.3ds";
    const struct {
        std::string args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"", 2, "no output file given (see --help)"},
        {"--rings 2 k.3ds", 2, "--rings: expected a whole number from 3 to 8388608 (see --help)"},
        {"--sides x k.3ds", 2, "--sides: expected a whole number from 3 to 32766 (see --help)"},
        {"k.3ds --sides", 2, "--sides: missing value (see --help)"},
        {"--size 3 k.3ds", 2, "--size: unknown option (see --help)"},
        {"a.3ds b.3ds", 2, "b.3ds: one output file only (see --help)"},
        {"--rings 70000 --sides 120 k.3ds", 2,
         "the knot would have 16800000 faces and 8501097 vertices; at most 16777216 of each "
         "(see --help)"},
        {"\"" + missing + "\"", 1, missing + ": " + std::strerror(ENOENT)},
        {"/dev/full", 1, std::string("/dev/full: ") + std::strerror(ENOSPC)},
        {"--help >/dev/full", 1, std::string("standard output: ") + std::strerror(ENOSPC)},
        {"--version >/dev/full", 1, std::string("standard output: ") + std::strerror(ENOSPC)},
    };
    for (const auto& c : cases) {
        const GeneratorRun r = runGenerator(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
        // Compares the whole of standard error, so a second line or a missing newline fails too.
        EXPECT_EQ(r.err, "spinlab-gen-model: " + c.err + "\n") << c.args;
    }
}

TEST(ModelGenerator, VersionAndHelpPrintAndExitZero) {
    const std::string out =
        testing::TempDir() + "spinlab_gen_model_out_" + std::to_string(getpid()) + ".txt";
    // Runs the tool with standard output sent to a file, since runGenerator captures only standard
    // error, and returns that text.
    const auto printed = [&](const char* option) {
        const GeneratorRun r = runGenerator(std::string(option) + " >\"" + out + "\"");
        const Bytes text = readFile(out);
        std::remove(out.c_str());
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        return std::string(text.begin(), text.end());
    };
    EXPECT_EQ(printed("--version"), std::string("spinlab-gen-model ") + SPINLAB_VERSION + "\n");
    const std::string help = printed("--help");
    // With start position 0, rfind can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(help.rfind("usage: spinlab-gen-model [--rings R] [--sides S] OUT\n", 0), 0u) << help;
    // The newline and two spaces make each option start a line of its own; a mention in the usage
    // line does not count.
    for (const char* option : {"--rings R", "--sides S", "--help", "--version"})
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
}

// The objects of a 3DS file: the object chunks inside the editor chunk.
int objectCount(const Bytes& b) {
    int objects = 0;
    const size_t end = get32(b, 2);
    for (size_t p = 6; p + 6 <= end; p += get32(b, p + 2)) {
        // get32 reads the id together with the low half of the length; the cast keeps just the id.
        if (uint16_t(get32(b, p)) != 0x3D3D) continue;
        const size_t editorEnd = p + get32(b, p + 2);
        for (size_t q = p + 6; q + 6 <= editorEnd; q += get32(b, q + 2))
            objects += uint16_t(get32(b, q)) == 0x4000;
    }
    return objects;
}

// A hundred times the knot's faces: 1200 rings of 120 sides, more than one
// object's 16-bit counts hold. Each object is a run of whole rings that
// repeats the ring it shares with the next, so that its faces name its own
// vertices (which the validator checks); the seams close: with the repeated
// vertices taken as one, every directed edge is there once, and its reverse.
TEST(ModelGenerator, AHundredTimesTheKnotIsSeveralObjectsClosedAcrossTheirSeams) {
    const std::string out =
        testing::TempDir() + "spinlab_gen_model_big_" + std::to_string(getpid()) + ".3ds";
    ASSERT_EQ(runGenerator("--rings 1200 --sides 120 \"" + out + "\"").exitCode, 0);
    const Bytes file = readFile(out);
    std::remove(out.c_str());
    // The limits argument is left out, so the validator's default limits apply; the 8333 used
    // elsewhere in these tests would reject this file.
    const ModelCheck check = validateModel3ds(file.data(), file.size());
    ASSERT_TRUE(check.ok) << check.what << " at offset " << check.offset;
    // 273 strips an object (65,535 faces at most): 5 objects of 274, 274,
    // 274, 274 and 109 rings of 121 vertices.
    EXPECT_EQ(objectCount(file), 5);
    EXPECT_EQ(check.faceCount, 288000);
    // Four objects of 273 strips leave 1200 - 4 * 273 = 108 strips for the fifth. Each object has
    // one ring more than strips, hence 274 and 109, and 1205 rings of 121 make 145805 vertices.
    EXPECT_EQ(check.vertexCount, (4 * 274 + 109) * 121);
    loadModel3dsFrom(file.data(), file.size());
    ASSERT_EQ(renderState.faceCount, 288000u);
    ASSERT_EQ(renderState.vertexCount, uint32_t(check.vertexCount));

    // Numbers distinct positions, so that vertices repeated at a seam become one point. This works
    // only if both copies have equal coordinates; any rounding difference would leave the seam
    // open below.
    std::map<std::tuple<float, float, float>, uint32_t> ids;
    std::vector<uint32_t> idOf(renderState.vertexCount);
    for (uint32_t v = 0; v < renderState.vertexCount; ++v) {
        const Vec3& p = ModelVertices[v];
        // emplace leaves an existing entry alone and returns it, so a repeated position gets the
        // number given to its first vertex, while a new one gets the next free number.
        idOf[v] = ids.emplace(std::make_tuple(p.x, p.y, p.z), uint32_t(ids.size())).first->second;
    }
    // Every ring and side a point of its own (the unused repeat of side 0 at
    // the end of each ring often rounds to the same point).
    EXPECT_GE(ids.size(), 1200u * 120);
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (uint32_t f = 0; f < renderState.faceCount; ++f) {
        const uint32_t* face = &ModelFaces[3 * f];
        for (int k = 0; k < 3; ++k) {
            // Must come before the next line, which uses the index to read idOf.
            ASSERT_LT(face[k], renderState.vertexCount) << f;
            ++edges[{idOf[face[k]], idOf[face[(k + 1) % 3]]}];
        }
    }
    // Three directed edges per face and none shared, 864000 in all. Fewer would mean that two
    // faces run along an edge in the same direction.
    EXPECT_EQ(edges.size(), 3u * 288000);
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << edge.first << "-" << edge.second;
        ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}
#endif

TEST(Model3dsReader, JoinsObjectsAndRaisesLaterIndicesByEarlierVertices) {
    const TwoObjects file = twoObjectFile(false);
    fillModelWithJunk();
    loadModel3dsFrom(file.bytes.data(), file.bytes.size());
    ASSERT_EQ(renderState.vertexCount, 30);
    ASSERT_EQ(renderState.faceCount, 18);
    for (int i = 0; i < 30; ++i) {
        const Vec3 v = i < 10 ? fileVertex(0, i) : fileVertex(100, i - 10);
        EXPECT_TRUE(sameBits(ModelVertices[i], Vec3{v.y, v.z, v.x})) << i;
    }
    for (int f = 0; f < 18; ++f) {
        // Face 6 is the second object's face 0: its indices 0, 1, 2 must come out as 10, 11, 12,
        // raised by the first object's 10 vertices. Its own modulo is 20, applied before the
        // offset.
        const int n = f < 6 ? 10 : 20, first = f < 6 ? f : f - 6, offset = f < 6 ? 0 : 10;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ModelFaces[3 * f + k], offset + (first + k) % n) << f << "," << k;
        }
    }
    EXPECT_EQ(ModelFaces[3 * 18], FACE_TERMINATOR);
}

TEST(Model3dsReader, SkipsChunksBetweenObjectsWithoutSearchingThem) {
    const TwoObjects plain = twoObjectFile(false);
    loadModel3dsFrom(plain.bytes.data(), plain.bytes.size());
    // Copies, because the second load overwrites the global arrays.
    const std::vector<Vec3> vertices = ModelVertices;
    const std::vector<uint32_t> faces = ModelFaces;

    const TwoObjects withDecoys = twoObjectFile(true);
    loadModel3dsFrom(withDecoys.bytes.data(), withDecoys.bytes.size());
    ASSERT_EQ(renderState.vertexCount, 30);
    ASSERT_EQ(renderState.faceCount, 18);
    ASSERT_EQ(ModelVertices.size(), vertices.size());
    EXPECT_EQ(std::memcmp(vertices.data(), ModelVertices.data(), 30 * sizeof(Vec3)), 0);
    EXPECT_EQ(ModelFaces, faces);
}

TEST(Model3dsReader, WrongFirstIdGivesTheEmptyModel) {
    TwoObjects file = twoObjectFile(false);
    // Changes the main id by one and leaves the rest sound, so only the check of the first id can
    // empty the model.
    put16(file.bytes, 0, 0x4D4C);
    fillModelWithJunk();
    loadModel3dsFrom(file.bytes.data(), file.bytes.size());
    EXPECT_EQ(renderState.vertexCount, 0);
    EXPECT_EQ(renderState.faceCount, 0);
    EXPECT_EQ(ModelFaces.size(), 1u);
    EXPECT_EQ(ModelFaces[0], FACE_TERMINATOR);
}

// Behind the data lies a complete object: a walk that read the id at the end
// before checking the end would load it too.
TEST(Model3dsReader, StopsAtTheEndWhenTheFaceListIsTheLastChunk) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    writeObject(w, "last", 0, 3, 1, false);
    w.end();
    w.end();
    // Taken before the extra object is appended. The data pointer is fetched afterwards, since
    // appending may move the vector's storage.
    const size_t size = w.bytes.size();
    writeObject(w, "beyond", 0, 4, 2, false);

    EXPECT_TRUE(validateModel3ds(w.bytes.data(), size).ok);
    fillModelWithJunk();
    loadModel3dsFrom(w.bytes.data(), size);
    EXPECT_EQ(renderState.vertexCount, 3);
    EXPECT_EQ(renderState.faceCount, 1);
    EXPECT_EQ(ModelFaces[3], FACE_TERMINATOR);
}

// The counts it gives are those the reader loads.
TEST(Model3dsValidator, AcceptsSoundFilesWithTheReadersCounts) {
    const TwoObjects withDecoys = twoObjectFile(true);
    // 8313 + 20 vertices and 8321 + 12 faces: the limits of SMALL_LIMITS exactly.
    const TwoObjects full = twoObjectFile(true, 8313, 8321);
    Bytes trailing = withDecoys.bytes;
    // These bytes lie past the length in the main header, so neither the validator nor the reader
    // may treat them as a chunk.
    trailing.resize(trailing.size() + 5, 0xEE);
    // Four objects nested in face lists: one more takes the walk past its depth limit.
    const NestedFile nested = nestedObjectFile(4);
    const struct {
        const char* name;
        const uint8_t* data;
        size_t size;
        int vertices, faces;
    } cases[] = {
        {"embedded", EmbeddedModel3ds, EmbeddedModel3dsSize, 1573, 2880},
        {"two objects and decoys", withDecoys.bytes.data(), withDecoys.bytes.size(), 30, 18},
        {"full", full.bytes.data(), full.bytes.size(), 8333, 8333},
        {"bytes behind the main chunk", trailing.data(), trailing.size(), 30, 18},
        {"nested objects", nested.bytes.data(), nested.bytes.size(), 12, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelCheck check = validateModel3ds(c.data, c.size, SMALL_LIMITS);
        ASSERT_TRUE(check.ok) << check.what << " at " << check.offset;
        EXPECT_EQ(check.vertexCount, c.vertices);
        EXPECT_EQ(check.faceCount, c.faces);
        // Each accepted file is loaded as well, so the validator's counts are compared with what
        // the reader really produces. Four nested objects of one triangle give 12 vertices and 4
        // faces.
        fillModelWithJunk();
        loadModel3dsFrom(c.data, c.size);
        EXPECT_EQ(renderState.vertexCount, c.vertices);
        EXPECT_EQ(renderState.faceCount, c.faces);
    }
}

TEST(Model3dsValidator, AcceptsAFileWithoutObjectsAndItLoadsEmpty) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    w.begin(0x3D3E);
    w.u32(3);
    w.end();
    w.end();
    // A chunk with no contents: its length of 6 is the header alone, the smallest the validator
    // accepts.
    w.begin(0xB000);
    w.end();
    w.end();
    const ModelCheck check = validateModel3ds(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(check.ok) << check.what << " at " << check.offset;
    EXPECT_EQ(check.vertexCount, 0);
    EXPECT_EQ(check.faceCount, 0);
    fillModelWithJunk();
    loadModel3dsFrom(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(renderState.vertexCount, 0);
    EXPECT_EQ(renderState.faceCount, 0);
    EXPECT_EQ(ModelFaces.size(), 1u);
    EXPECT_EQ(ModelFaces[0], FACE_TERMINATOR);
}

// One way to spoil a sound file. mutate changes a copy of the bytes, while offset is worked out
// from the intact layout; aVertices and aFaces size the first object, for faults that come from
// the counts alone.
struct RejectCase {
    const char* name;
    int aVertices, aFaces;
    std::function<void(Bytes&, const TwoObjects&)> mutate;
    const char* what;
    std::function<size_t(const TwoObjects&)> offset;
};

TEST(Model3dsValidator, RejectsEachFaultAtItsOffset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto none = [](Bytes&, const TwoObjects&) {};
    // Turns a member such as &TwoObjects::version into a function that reads that offset from the
    // file under test. It covers the top-level chunks only; offsets inside an object need their
    // own lambda.
    const auto at = [](size_t TwoObjects::*chunk) {
        return [chunk](const TwoObjects& f) { return f.*chunk; };
    };
    // Where a missing chunk is reported. The cases that use it patch bytes without changing the
    // size, so the intact file's size is right.
    const auto dataEnd = [](const TwoObjects& f) { return f.bytes.size(); };
    // Offsets into lists add 8 for header and count, then 12 per vertex or 8 per face: 8 + 12 * 3
    // + 4 is the y of vertex 3. In the wrapping case, 0xFFFA raised by the first object's 10
    // vertices is 65540, which in 16 bits is 4, a valid vertex of the wrong object; so the index
    // must be checked against its own object's 20. The limit cases total 8314 + 20 and 8322 + 12,
    // both 8334, one too many.
    const RejectCase cases[] = {
        {"wrong first id", 10, 6, [](Bytes& b, const TwoObjects&) { put16(b, 0, 0x3D3D); },
         "not a 3DS file", [](const TwoObjects&) { return size_t(0); }},
        {"no data", 10, 6, [](Bytes& b, const TwoObjects&) { b.clear(); }, "not a 3DS file",
         [](const TwoObjects&) { return size_t(0); }},
        {"cut inside the main header", 10, 6, [](Bytes& b, const TwoObjects&) { b.resize(4); },
         "chunk header overruns the data", [](const TwoObjects&) { return size_t(0); }},
        {"truncated file", 10, 6, [](Bytes& b, const TwoObjects&) { b.resize(b.size() / 2); },
         "chunk overruns the data", [](const TwoObjects&) { return size_t(0); }},
        {"zero-length chunk", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put32(b, f.version + 2, 0); },
         "chunk shorter than its header", at(&TwoObjects::version)},
        {"vertex list longer than its mesh", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put32(b, f.a.vertices + 2, get32(b, f.a.mesh + 2)); },
         "chunk overruns its parent", [](const TwoObjects& f) { return f.a.vertices; }},
        {"header across the end of the main chunk", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put32(b, 2, uint32_t(f.keyframer + 3)); },
         "chunk header overruns its parent", at(&TwoObjects::keyframer)},
        {"no editor chunk", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.editor, 0x3D3C); }, "no editor chunk",
         dataEnd},
        {"object without mesh", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.a.mesh, 0x4101); },
         "object has no triangle mesh", dataEnd},
        {"mesh without vertex list", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.a.vertices, 0x4111); },
         "mesh has no vertex list", dataEnd},
        {"mesh without face list", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.a.faces, 0x4121); },
         "mesh has no face list", dataEnd},
        {"name running to the end of its object", 10, 6,
         [](Bytes& b, const TwoObjects& f) {
             // Ends the object on the name's last letter: for "first" the length becomes 6 + 5 =
             // 11, which leaves the terminating zero just outside.
             put32(b, f.a.object + 2, uint32_t(f.a.mesh - 1 - f.a.object));
         },
         "object name not terminated", [](const TwoObjects& f) { return f.a.name; }},
        {"vertex list without count", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put32(b, f.a.vertices + 2, 7); },
         "vertex list too short", [](const TwoObjects& f) { return f.a.vertices; }},
        {"vertex count past its chunk", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.a.vertices + 6, 11); },
         "vertex count overruns its chunk", [](const TwoObjects& f) { return f.a.vertices + 6; }},
        {"not-a-number coordinate", 10, 6,
         [nan](Bytes& b, const TwoObjects& f) { putF32(b, f.a.vertices + 8 + 12 * 3 + 4, nan); },
         "vertex coordinate not finite",
         [](const TwoObjects& f) { return f.a.vertices + 8 + 12 * 3 + 4; }},
        {"face count past its chunk", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.a.faces + 6, 0xFFFF); },
         "face count overruns its chunk", [](const TwoObjects& f) { return f.a.faces + 6; }},
        {"face index past its object", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.a.faces + 8 + 8 * 2 + 4, 10); },
         "face index out of range", [](const TwoObjects& f) { return f.a.faces + 8 + 16 + 4; }},
        {"index wrapping onto the first object", 10, 6,
         [](Bytes& b, const TwoObjects& f) { put16(b, f.b.faces + 8, 0xFFFA); },
         "face index out of range", [](const TwoObjects& f) { return f.b.faces + 8; }},
        {"too many vertices in total", 8314, 6, none, "too many vertices (more than 8333)",
         [](const TwoObjects& f) { return f.b.vertices + 6; }},
        {"too many faces in total", 10, 8322, none, "too many faces (more than 8333)",
         [](const TwoObjects& f) { return f.b.faces + 6; }},
        // Each object holds the walk at three more levels (object, mesh, face
        // list; a vertex list is left once read): the fifth's vertex list
        // would be the seventeenth open chunk.
        {"objects nested past the depth limit", 10, 6,
         [](Bytes& b, const TwoObjects&) { b = nestedObjectFile(5).bytes; },
         "chunks nested too deeply",
         [](const TwoObjects&) { return nestedObjectFile(5).innermostVertices; }},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TwoObjects file = twoObjectFile(true, c.aVertices, c.aFaces);
        // The default file must pass before it is damaged, so the rejection can come only from the
        // mutation. Files of other sizes are skipped, as their size is itself the fault under the
        // small limits.
        if (c.aVertices == 10 && c.aFaces == 6) {
            ASSERT_TRUE(validateModel3ds(file.bytes.data(), file.bytes.size()).ok);
        }
        Bytes bytes = file.bytes;
        c.mutate(bytes, file);
        const ModelCheck check = validateModel3ds(bytes.data(), bytes.size(), SMALL_LIMITS);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.what, c.what);
        EXPECT_EQ(check.offset, c.offset(file));
    }
}

}  // namespace
