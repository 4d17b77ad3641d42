// assimp's readers behind the project's Mesh: the bytes reach assimp through
// an IO system that holds them and nothing else, and the scene it makes is
// counted against the limits before anything is stored.
#include "model/assimp/assimp_mesh.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The bytes as the one file assimp may open.
class ByteStream : public Assimp::IOStream {
  public:
    ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(void* to, size_t size, size_t count) override {
        if (size == 0) return 0;
        const size_t whole = std::min(count, (size_ - at_) / size);
        std::memcpy(to, data_ + at_, whole * size);
        at_ += whole * size;
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t to;
        if (origin == aiOrigin_SET) {
            to = offset;
        } else if (origin == aiOrigin_CUR) {
            if (offset > size_ - at_) return aiReturn_FAILURE;
            to = at_ + offset;
        } else if (origin == aiOrigin_END) {
            if (offset > size_) return aiReturn_FAILURE;
            to = size_ - offset;
        } else {
            return aiReturn_FAILURE;
        }
        if (to > size_) return aiReturn_FAILURE;
        at_ = to;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return at_; }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Only the file of the bytes exists: a file that names another (a material
// library, a buffer, a texture) cannot make the program open it.
class BytesOnly : public Assimp::IOSystem {
  public:
    BytesOnly(std::string name, const uint8_t* data, size_t size)
        : name_(std::move(name)), data_(data), size_(size) {}
    bool Exists(const char* file) const override { return file && name_ == file; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (!Exists(file) || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a'))
            return nullptr;
        return new ByteStream(data_, size_);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

  private:
    std::string name_;
    const uint8_t* data_;
    size_t size_;
};

// Many of assimp's readers size their arrays by the counts a file claims
// before reading what it holds: 30 bytes of PLY or OFF can ask for
// gigabytes. The import runs with the address space held to what the process
// maps now plus a budget that grows with the file, so that such an
// allocation fails and assimp reports it, instead of the memory running out.
class AddressSpaceBudget {
  public:
    explicit AddressSpaceBudget(size_t fileSize) {
        const size_t budget = (size_t(1) << 30) + 16 * fileSize;
        unsigned long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages == 0 || pageSize <= 0 || getrlimit(RLIMIT_AS, &old_) != 0) return;
        const rlim_t limit = rlim_t(pages) * rlim_t(pageSize) + budget;
        if (old_.rlim_cur != RLIM_INFINITY && old_.rlim_cur <= limit) return;
        rlimit held = old_;
        held.rlim_cur = limit;
        held_ = setrlimit(RLIMIT_AS, &held) == 0;
    }
    ~AddressSpaceBudget() {
        if (held_) setrlimit(RLIMIT_AS, &old_);
    }
    AddressSpaceBudget(const AddressSpaceBudget&) = delete;
    AddressSpaceBudget& operator=(const AddressSpaceBudget&) = delete;

  private:
    rlimit old_{};
    bool held_ = false;
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPINLAB_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SPINLAB_ADDRESS_SANITIZER 1
#endif
#if SPINLAB_ADDRESS_SANITIZER
// Under the address sanitizer an allocation past the budget must fail as it
// does without it (operator new throws and assimp reports the file), not end
// the program.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

// The extensions the project reads with its own readers.
bool readByTheProject(const std::string& extension) {
    return extension == "obj" || extension == "3ds";
}

std::vector<std::string> extensionList() {
    Assimp::Importer importer;
    std::string list;  // "*.3d;*.3ds;..."
    importer.GetExtensionList(list);
    std::vector<std::string> extensions;
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = std::min(list.find(';', at), list.size());
        std::string item = list.substr(at, end - at);
        at = end + 1;
        if (item.starts_with("*.")) item.erase(0, 2);
        for (char& c : item) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!item.empty() && !readByTheProject(item) &&
            std::find(extensions.begin(), extensions.end(), item) == extensions.end()) {
            extensions.push_back(item);
        }
    }
    return extensions;
}

const std::vector<std::string>& extensions() {
    static const std::vector<std::string> list = extensionList();
    return list;
}

// A node's transform from the scene's root, in double.
struct Transform {
    double m[3][4];
};

Transform operator*(const Transform& a, const aiMatrix4x4& local) {
    const double b[4][4] = {{local.a1, local.a2, local.a3, local.a4},
                            {local.b1, local.b2, local.b3, local.b4},
                            {local.c1, local.c2, local.c3, local.c4},
                            {local.d1, local.d2, local.d3, local.d4}};
    Transform t;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = a.m[row][3] * b[3][col];
            for (int k = 0; k < 3; ++k) sum += a.m[row][k] * b[k][col];
            t.m[row][col] = sum;
        }
    }
    return t;
}

constexpr Transform IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// Every mesh each node names, with the node's transform from the root; a
// mesh named by several nodes is drawn once for each.
template <class Visit>
void forEachPlacedMesh(const aiScene& scene, Visit&& visit) {
    std::vector<std::pair<const aiNode*, Transform>> open;
    if (scene.mRootNode)
        open.emplace_back(scene.mRootNode, IDENTITY * scene.mRootNode->mTransformation);
    while (!open.empty()) {
        const auto [node, transform] = open.back();
        open.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            if (node->mMeshes[i] < scene.mNumMeshes &&
                !visit(*scene.mMeshes[node->mMeshes[i]], transform))
                return;
        }
        for (unsigned i = node->mNumChildren; i-- > 0;) {
            const aiNode* child = node->mChildren[i];
            if (child) open.emplace_back(child, transform * child->mTransformation);
        }
    }
}

unsigned triangleCount(const aiMesh& mesh) {
    unsigned count = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) count += mesh.mFaces[f].mNumIndices == 3;
    return count;
}

}  // namespace

bool assimpReadsExtension(const std::string& extension) {
    const auto& list = extensions();
    return std::find(list.begin(), list.end(), extension) != list.end();
}

std::string assimpExtensions() {
    std::string text;
    for (const std::string& e : extensions()) text += (text.empty() ? "" : ", ") + e;
    return text;
}

std::string readAssimpMesh(const uint8_t* data, size_t size, const std::string& extension,
                           Mesh& mesh, ModelLimits limits) {
    mesh = {};
    Assimp::Importer importer;
    // A file of bones alone would otherwise be drawn as a made-up skeleton.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const std::string name = "model." + extension;
    importer.SetIOHandler(new BytesOnly(name, data, size));
    const aiScene* scene;
    {
        const AddressSpaceBudget budget(size);
        scene = importer.ReadFile(name, aiProcess_Triangulate | aiProcess_ValidateDataStructure);
    }
    if (!scene) {
        std::string why = importer.GetErrorString();
        why = why.substr(0, why.find('\n'));
        if (why.find("bad_alloc") != std::string::npos)
            return "the file claims more than the reader may allocate (" + why + ")";
        return why.empty() ? "the reader refused the file" : why;
    }

    // The counts first, so that nothing beyond the limits is stored.
    uint64_t vertexCount = 0, faceCount = 0;
    std::string fault;
    forEachPlacedMesh(*scene, [&](const aiMesh& m, const Transform&) {
        vertexCount += m.mNumVertices;
        faceCount += triangleCount(m);
        if (vertexCount > limits.vertices) {
            fault = "too many vertices (more than " + std::to_string(limits.vertices) + ")";
        } else if (faceCount > limits.faces) {
            fault = "too many faces (more than " + std::to_string(limits.faces) + ")";
        }
        return fault.empty();
    });
    if (!fault.empty()) return fault;

    mesh.vertices.reserve(vertexCount);
    mesh.corners.reserve(3 * faceCount);
    forEachPlacedMesh(*scene, [&](const aiMesh& m, const Transform& t) {
        const uint32_t base = uint32_t(mesh.vertices.size());
        for (unsigned i = 0; i < m.mNumVertices; ++i) {
            const aiVector3D& v = m.mVertices[i];
            float placed[3];
            for (int row = 0; row < 3; ++row) {
                placed[row] =
                    float(t.m[row][0] * v.x + t.m[row][1] * v.y + t.m[row][2] * v.z + t.m[row][3]);
            }
            mesh.vertices.push_back(storedFromYUp(placed[0], placed[1], placed[2]));
        }
        for (unsigned f = 0; f < m.mNumFaces; ++f) {
            const aiFace& face = m.mFaces[f];
            if (face.mNumIndices != 3) continue;
            for (int k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= m.mNumVertices) {
                    fault = "face index out of range";
                    return false;
                }
                mesh.corners.push_back(base + face.mIndices[k]);
            }
        }
        return true;
    });
    if (!fault.empty()) mesh = {};
    return fault;
}
