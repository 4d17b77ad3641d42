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

#if SPINLAB_ASSIMP
#include "model/assimp/assimp_mesh.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr uint16_t MODEL3DS_MAGIC = 0x4D4D;  // the main chunk's id, little-endian
constexpr char GLB_MAGIC[4] = {'g', 'l', 'T', 'F'};

// The extension of the name's last part, lower case, without the dot.
std::string extensionOf(const std::string& name) {
    const size_t base = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (base != std::string::npos && dot < base)) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return extension;
}

std::string reasonOf(int error, const char* fallback) {
    return error != 0 ? std::strerror(error) : fallback;
}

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

std::string open3ds(std::vector<uint8_t>& bytes, bool fit) {
    const ModelCheck check = validateModel3ds(bytes.data(), bytes.size());
    if (!check.ok) return std::string(check.what) + " at offset " + std::to_string(check.offset);
    if (check.faceCount == 0) return "no triangles";
    ModelExtent extent{};
    if (fit) {
        extent = measureModel3ds(bytes.data(), bytes.size());
        if (!(extent.radius > 0)) return "model has no extent";
    }
    loadModel3dsFrom(bytes.data(), bytes.size());
    release(bytes);
    fitLoadedModel(fit, extent);
    buildSceneFromModel();
    return {};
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

}  // namespace

ModelFormat chooseModelFormat(const std::string& name, const uint8_t* data, size_t size) {
    if (size >= 2 && (data[0] | data[1] << 8) == MODEL3DS_MAGIC) return ModelFormat::Model3ds;
    if (size >= 4 && std::memcmp(data, GLB_MAGIC, 4) == 0) return ModelFormat::Gltf;
    const std::string extension = extensionOf(name);
    if (extension == "obj") return ModelFormat::Obj;
    if (extension == "gltf" || extension == "glb") return ModelFormat::Gltf;
#if SPINLAB_ASSIMP
    if (assimpReadsExtension(extension)) return ModelFormat::Assimp;
#endif
    return ModelFormat::Model3ds;
}

std::string modelFormatsHelp() {
#if SPINLAB_ASSIMP
    std::string text =
        "this build reads 3DS (its own reader), OBJ (tinyobjloader),\n"
        "glTF 2.0 .gltf and .glb (tinygltf) and, through assimp, " +
        assimpExtensions() + "\n(by extension);\n";
#else
    std::string text =
        "this build reads 3DS (its own reader), OBJ (tinyobjloader) and\n"
        "glTF 2.0 .gltf and .glb (tinygltf);\n";
#endif
    return text +
           "a file that starts with 0x4D4D (a 3DS main chunk) is read as 3DS,\n"
           "one that starts with glTF as GLB, any other by its extension;\n"
           "other names and standard input as 3DS; a glTF file's buffers are\n"
           "read from it, from data: URIs or from files in its own folder or\n"
           "below it: no absolute path, no .., no URL (standard input has none)";
}

std::string modelFileLimitText() {
    const size_t mib = MAX_MODEL_BYTES >> 20;
    return (mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB" : std::to_string(mib) + " MiB") +
           " (" + std::to_string(MAX_MODEL_BYTES) + " bytes)";
}

std::string readModelFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const bool fromStdin = path == "-";
    const std::string name = fromStdin ? "standard input" : path;
    const std::string tooLarge =
        name + ": file too large at offset " + std::to_string(MAX_MODEL_BYTES);
    FILE* file = stdin;
    if (!fromStdin) {
        // fopen takes a folder on Linux and fails only at the first read.
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            return path + ": is a folder, not a 3DS file";
        // A file whose size is known is refused at once when too large, and
        // read straight into one allocation otherwise (in large reads: a
        // gigabyte in small ones takes seconds).
        size_t known = 0;
        if (std::filesystem::is_regular_file(path, error)) {
            const uintmax_t size = std::filesystem::file_size(path, error);
            if (!error && size > MAX_MODEL_BYTES) return tooLarge;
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
    const ModelFormat format = chooseModelFormat(name, bytes.data(), bytes.size());
    if (format == ModelFormat::Model3ds) return open3ds(bytes, fit);
    Mesh mesh;
    std::string why;
    if (format == ModelFormat::Obj) {
        why = readObjMesh(bytes.data(), bytes.size(), mesh);
    } else if (format == ModelFormat::Gltf) {
        const bool folder = hasFolder && name != "-";
        why = readGltfMesh(bytes.data(), bytes.size(),
                           folder ? folderReader(name, bytes.size()) : ModelFolderReader(), mesh);
    } else {
#if SPINLAB_ASSIMP
        why = readAssimpMesh(bytes.data(), bytes.size(), extensionOf(name), mesh);
#endif
    }
    if (why.empty()) why = checkMesh(mesh);
    if (!why.empty()) return why;
    // STL, PLY and glTF: shared corners, as an OBJ file has them.
    if (format != ModelFormat::Obj) weldVertices(mesh);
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
