// assimp's path in process, which no run of the tool can show: a program
// that opens many files (the viewer, a file dropped after another) holds no
// more memory after each refused one. assimp's STL reader leaked the mesh
// and node it had made of every broken file it refused; now no broken file
// reaches it.
#include "model/assimp/assimp_mesh.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/model_read.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes the C library's allocator hands out now (the sanitizers' own
// allocator is not counted: there the leak sanitizer looks at the end).
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(AssimpReader, RefusedFilesLeaveNoMemoryBehind) {
    // Files written by assimp export (tools/fuzz/seeds.sh), cut and edited.
    const std::string corpus = std::string(SPINLAB_SOURCE_DIR) + "/tools/fuzz/corpus-";
    const std::string stl = slurp(corpus + "stl/bunny-corner-ascii.stl"),
                      ply = slurp(corpus + "ply/bunny-corner-ascii.ply");
    ASSERT_TRUE(stl.starts_with("solid ") && ply.starts_with("ply\n"));
    std::string edited = stl;
    edited[edited.find("vertex") + 7] = 'x';  // "vertex x.569251001 ..."
    const struct {
        const char* extension;
        std::string content;
        bool good;
    } files[] = {
        {"stl", stl, true},
        {"stl", stl.substr(0, stl.size() / 2), false},
        {"stl", stl.substr(0, stl.find("endsolid")), false},
        {"stl", edited, false},
        {"stl", std::string("solid x\nendsolid x\nsolid y\n") + stl.substr(stl.find('\n') + 1),
         false},
        {"ply", ply, true},
        {"ply", ply.substr(0, ply.size() - 9), false},
    };
    // One round first, so that what is made once (assimp's tables, the
    // allocator's own) is made before the count starts.
    std::vector<std::string> answers;
    auto round = [&] {
        answers.clear();
        for (const auto& f : files) {
            Mesh mesh;
            const auto* data = reinterpret_cast<const uint8_t*>(f.content.data());
            answers.push_back(readAssimpMesh(data, f.content.size(), f.extension, mesh));
        }
    };
    round();
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].empty(), files[i].good) << i << ": " << answers[i];
    const size_t before = heapInUse();
    for (int k = 0; k < 200; ++k) round();
    const size_t after = heapInUse();
    EXPECT_LT(after, before + (64 << 10)) << "bytes held after 200 rounds: " << after - before;
}

// Through the one reader, as the tools read them from the module: files
// written by assimp export past the limits are refused in the words of every
// other reader (countsFault), checked on the file's claims before assimp
// reads it; within the limits they read.
TEST(AssimpReader, FilesPastTheLimitsAreRefusedInTheWordsOfEveryReader) {
    setModelModule({"assimp", {"ply", "stl"}, readAssimpMesh});
    const std::string corpus = std::string(SPINLAB_SOURCE_DIR) + "/tools/fuzz/corpus-";
    const struct {
        const char* name;
        ModelLimits limits;
        const char* why;
    } cases[] = {
        {"stl/bunny-corner-ascii.stl", {1, 1 << 20}, "too many vertices (more than 1)"},
        {"stl/bunny-corner-binary.stl", {1 << 20, 0}, "too many faces (more than 0)"},
        {"ply/bunny-corner-ascii.ply", {1, 1 << 20}, "too many vertices (more than 1)"},
        {"ply/bunny-corner-binary.ply", {1 << 20, 0}, "too many faces (more than 0)"},
    };
    for (const auto& c : cases) {
        const std::string bytes = slurp(corpus + c.name);
        ASSERT_FALSE(bytes.empty()) << c.name;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        Mesh mesh;
        EXPECT_EQ(readModel(c.name, data, bytes.size(), {}, mesh, c.limits), c.why) << c.name;
        EXPECT_TRUE(mesh.vertices.empty() && mesh.corners.empty()) << c.name;
        EXPECT_EQ(readModel(c.name, data, bytes.size(), {}, mesh), "") << c.name;
        EXPECT_FALSE(mesh.corners.empty()) << c.name;
    }
    setModelModule({});
}

}  // namespace
