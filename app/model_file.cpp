#include "app/model_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/shell.h"
#include "frame/frame.h"
#include "model/mesh.h"
#include "model/model.h"

#if SPINLAB_ASSIMP || SPINLAB_ASSIMP_MODULE
#include "model/assimp/assimp_mesh.h"
#endif
#if SPINLAB_ASSIMP_MODULE
#include <dlfcn.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string reasonOf(int error, const char* fallback) {
    return error != 0 ? std::strerror(error) : fallback;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity allocated.
void release(std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>().swap(bytes);
}

// A fitted model as it was read, its extent and the radius it is fitted to:
// a picture of another shape fits it again from these, so that it is the
// model a fresh start at that size would draw. Empty for a model drawn as
// stored.
std::vector<Vec3> FitSource;
ModelExtent FitExtent;
double FitRadius = 0;

// Fits the model just read to the picture, keeping it as read; or, for a
// model drawn as stored, forgets the last fitted one.
void fitLoadedModel(bool fit, const ModelExtent& extent) {
    if (!fit) {
        std::vector<Vec3>().swap(FitSource);
        return;
    }
    FitSource.assign(ModelVertices.begin(), ModelVertices.end());
    FitExtent = extent;
    FitRadius = fitRadius(Picture.width, Picture.height);
    fitVertices(FitSource.data(), ModelVertices.data(), FitSource.size(), FitExtent, FitRadius);
}

// A glTF file's buffers beside it: from the model's folder alone (the
// reader has checked each name), all of them with the file itself within
// the model-file limit.
ModelFolderReader folderReader(const std::string& name, size_t fileSize) {
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    return [folder, used = fileSize](const std::string& path,
                                     std::vector<uint8_t>& bytes) mutable -> std::string {
        const std::string file = (folder / path).string();
        const std::string tooLarge =
            "the model and its buffers are larger than " + modelFileLimitText();
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file, error);
        if (!error && size > MAX_MODEL_BYTES - used) return tooLarge;
        std::string why = readModelFile(file, bytes);
        if (!why.empty()) return why.starts_with(file + ": ") ? why.substr(file.size() + 2) : why;
        if (bytes.size() > MAX_MODEL_BYTES - used) {
            release(bytes);
            return tooLarge;
        }
        used += bytes.size();
        return {};
    };
}

#if SPINLAB_ASSIMP_MODULE
// assimp's readers come in a module of their own (spinlab-assimp.so), loaded
// the first time a file needs them: linked into the program, assimp and the
// libraries it links cost every start the time to load and relocate them,
// also when no file is read. The module is looked for in one place only, by
// the program's own file (ASSIMP_MODULE_PATH from its folder, as the build
// tree and the package lay it out), never by a path or variable from outside.
const AssimpModule* loadAssimpModule(std::string& why) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        why = "the assimp module is not found: the program's own path is unknown";
        return nullptr;
    }
    self[length] = '\0';
    const std::string path =
        std::filesystem::path(self).parent_path().string() + "/" + ASSIMP_MODULE_PATH;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        why = "the assimp module cannot be loaded: " + std::string(error ? error : path);
        return nullptr;
    }
    const auto entry = reinterpret_cast<AssimpModuleEntry>(dlsym(library, ASSIMP_MODULE_ENTRY));
    const AssimpModule* module = entry ? entry() : nullptr;
    if (!module || module->version != ASSIMP_MODULE_VERSION) {
        dlclose(library);
        why = "the assimp module " + path + " is not this build's";
        return nullptr;
    }
    return module;
}

std::string readThroughAssimpModule(const uint8_t* data, size_t size, const std::string& extension,
                                    Mesh& mesh, ModelLimits limits) {
    static std::string why;
    static const AssimpModule* const module = loadAssimpModule(why);
    return module ? module->read(data, size, extension, mesh, limits) : why;
}

// The formats are the module's by the build (ASSIMP_FORMATS), so that --help
// and the choice of reader need no load.
const bool AssimpRegistered = [] {
    setModelModule({"assimp",
                    {std::begin(ASSIMP_FORMATS), std::end(ASSIMP_FORMATS)},
                    readThroughAssimpModule});
    return true;
}();
#elif SPINLAB_ASSIMP
// Linked in (the tests and benchmarks that link assimp): the formats of
// ASSIMP_FORMATS that this assimp reads.
const bool AssimpRegistered = [] {
    std::vector<std::string> extensions;
    for (const char* format : ASSIMP_FORMATS) {
        if (assimpReadsExtension(format)) extensions.push_back(format);
    }
    setModelModule({"assimp", std::move(extensions), readAssimpMesh});
    return true;
}();
#endif

}  // namespace

std::string modelFileLimitText() {
    // With a limit of 1 << 30 this is 1024, shown as "1 GiB"; with 256 << 20 it is 256, shown as
    // "256 MiB".
    const size_t mib = MAX_MODEL_BYTES >> 20;
    return (mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB" : std::to_string(mib) + " MiB") +
           " (" + std::to_string(MAX_MODEL_BYTES) + " bytes)";
}

std::string modelFileTooLargeText(uint64_t size) {
    return "file too large: " +
           (size > 0 ? std::to_string(size) + " bytes, the limit is "
                     : std::string("more than the limit of ")) +
           modelFileLimitText();
}

std::string readModelFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const bool fromStdin = path == "-";
    const std::string name = fromStdin ? "standard input" : path;
    // A stream that grows past the limit is not read to its end.
    const std::string tooLarge = name + ": " + modelFileTooLargeText(0);
    FILE* file = stdin;
    if (!fromStdin) {
        // fopen takes a folder on Linux and fails only at the first read.
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return path + ": is a directory";
        // A file whose size is known is refused at once when too large, and
        // read straight into one allocation otherwise (in large reads: a
        // gigabyte in small ones takes seconds).
        size_t known = 0;
        if (std::filesystem::is_regular_file(path, error)) {
            const uintmax_t size = std::filesystem::file_size(path, error);
            if (!error && size > MAX_MODEL_BYTES)
                return name + ": " + modelFileTooLargeText(uint64_t(size));
            if (!error) known = size_t(size);
        }
        file = std::fopen(path.c_str(), "rb");
        if (!file) return path + ": " + reasonOf(errno, "cannot open the file");
        bytes.resize(known);
        size_t at = 0;
        errno = 0;
        while (at < known) {
            const size_t got =
                std::fread(bytes.data() + at, 1, std::min<size_t>(known - at, 16 << 20), file);
            if (got == 0) break;
            at += got;
        }
        bytes.resize(at);  // a file that shrank meanwhile
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);  // the C runtime would eat the file's "\r" bytes
#endif
    }
    // Standard input, and whatever a file holds beyond its size (it grew).
    uint8_t chunk[65536];
    size_t got;
    errno = 0;
    while (!std::ferror(file) && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (got > MAX_MODEL_BYTES - bytes.size()) {
            if (!fromStdin) std::fclose(file);
            release(bytes);
            return tooLarge;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const int readError = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (!fromStdin) std::fclose(file);
    if (readError) {
        release(bytes);
        return name + ": " + reasonOf(readError, "read failed");
    }
    return {};
}

std::string openModelBytes(const std::string& name, std::vector<uint8_t>& bytes, bool fit,
                           bool hasFolder) {
    const bool folder = hasFolder && name != "-";
    Mesh mesh;
    const std::string why =
        readModel(name, bytes.data(), bytes.size(),
                  folder ? folderReader(name, bytes.size()) : ModelFolderReader(), mesh);
    if (!why.empty()) return why;
    ModelExtent extent{};
    if (fit) {
        extent = measureExtent(mesh.vertices.data(), mesh.vertices.size());
        if (!(extent.radius > 0)) return "model has no extent";
    }
    release(bytes);
    loadMesh(mesh);
    mesh = {};
    fitLoadedModel(fit, extent);
    buildSceneFromModel();
    return {};
}

void fitModelToPicture() {
    if (FitSource.empty()) return;
    const double radius = fitRadius(Picture.width, Picture.height);
    if (radius == FitRadius) return;
    FitRadius = radius;
    fitVertices(FitSource.data(), ModelVertices.data(), FitSource.size(), FitExtent, FitRadius);
    rebuildModelGeometry();
}
