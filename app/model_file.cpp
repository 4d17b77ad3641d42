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
constexpr char GLB_MAGIC[] = "glTF";

// Every format some build reads, by its extension, with its name in the
// messages; a build reads those of modelExtensionsRead().
constexpr struct {
    const char* extension;
    const char* name;
} KNOWN_FORMATS[] = {{"3ds", "3DS"}, {"obj", "OBJ"},   {"ply", "PLY"},
                     {"stl", "STL"}, {"gltf", "glTF"}, {"glb", "GLB"}};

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

bool startsWith(const uint8_t* data, size_t size, const char* text) {
    const size_t length = std::strlen(text);
    return size >= length && std::memcmp(data, text, length) == 0;
}

// The first word of the first line that is not blank or a comment, within
// the first 64 KiB: what tells an OBJ file from other text.
std::string firstStatement(const uint8_t* data, size_t size) {
    const size_t end = std::min<size_t>(size, 1 << 16);
    auto blank = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t at = 0; at < end;) {
        while (at < end && blank(data[at])) ++at;
        if (at < end && data[at] == '#') {
            while (at < end && data[at] != '\n' && data[at] != '\r') ++at;
            continue;
        }
        const size_t start = at;
        while (at < end && !blank(data[at])) ++at;
        if (at == end && end < size) return {};  // the word goes on
        return std::string(reinterpret_cast<const char*>(data + start), at - start);
    }
    return {};
}

// The format the bytes show, by its extension, or empty: a file without a
// name to tell it by (standard input, a name without an extension).
std::string extensionByContent(const uint8_t* data, size_t size) {
    if (startsWith(data, size, "ply\n") || startsWith(data, size, "ply\r\n")) return "ply";
    if (startsWith(data, size, GLB_MAGIC)) return "glb";
    // A binary STL file is its header, its facet count and 50 bytes a facet.
    if (size >= 84) {
        const uint64_t facets = uint64_t(data[80]) | uint64_t(data[81]) << 8 |
                                uint64_t(data[82]) << 16 | uint64_t(data[83]) << 24;
        if (84 + 50 * facets == size) return "stl";
    }
    const std::string word = firstStatement(data, size);
    if (word == "solid") return "stl";
    if (word.starts_with("{")) return "gltf";
    for (const char* statement :
         {"v", "vt", "vn", "vp", "f", "l", "p", "o", "g", "s", "mtllib", "usemtl"}) {
        if (word == statement) return "obj";
    }
    return {};
}

const char* formatName(const std::string& extension) {
    for (const auto& f : KNOWN_FORMATS) {
        if (extension == f.extension) return f.name;
    }
    return nullptr;
}

// "3DS, OBJ and PLY" or ".3ds, .obj and .ply": the formats this build reads.
std::string formatsRead(bool byExtension) {
    const std::vector<std::string> extensions = modelExtensionsRead();
    std::string text;
    for (size_t i = 0; i < extensions.size(); ++i) {
        text += i == 0 ? "" : i + 1 == extensions.size() ? " and " : ", ";
        text += byExtension ? "." + extensions[i] : formatName(extensions[i]);
    }
    return text;
}

// Why a file of no format this build reads is refused: what it is, as far
// as its name or content tells, and what the build reads.
std::string unreadReason(const std::string& name, const uint8_t* data, size_t size) {
    const std::string named = extensionOf(name);
    const std::string extension = named.empty() ? extensionByContent(data, size) : named;
    if (const char* format = formatName(extension))
        return std::string(format) + " files are not read by this build; it reads " +
               formatsRead(false);
    if (!named.empty())
        return "unknown extension ." + named + "; this build reads " + formatsRead(true) + " files";
    return "not a model by its content: this build reads " + formatsRead(false);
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

std::vector<std::string> modelExtensionsRead() {
    std::vector<std::string> extensions = {"3ds", "obj", "gltf", "glb"};
#if SPINLAB_ASSIMP
    for (const auto& f : KNOWN_FORMATS) {
        if (assimpReadsExtension(f.extension)) extensions.push_back(f.extension);
    }
#endif
    return extensions;
}

std::string modelExtension(const std::string& name, const uint8_t* data, size_t size) {
    if (size >= 2 && (data[0] | data[1] << 8) == MODEL3DS_MAGIC) return "3ds";
    if (startsWith(data, size, GLB_MAGIC)) return "glb";
    const std::string extension = extensionOf(name);
    return extension.empty() ? extensionByContent(data, size) : extension;
}

ModelFormat chooseModelFormat(const std::string& name, const uint8_t* data, size_t size) {
    const std::string extension = modelExtension(name, data, size);
    if (extension == "3ds") return ModelFormat::Model3ds;
    if (extension == "obj") return ModelFormat::Obj;
    if (extension == "gltf" || extension == "glb") return ModelFormat::Gltf;
#if SPINLAB_ASSIMP
    if (assimpReadsExtension(extension)) return ModelFormat::Assimp;
#endif
    return ModelFormat::Unread;
}

std::string modelFormatsHelp() {
#if SPINLAB_ASSIMP
    std::string text =
        "this build reads 3DS (its own reader), OBJ (tinyobjloader),\n"
        "glTF 2.0 .gltf and .glb (tinygltf) and, through assimp, " +
        assimpExtensions() + ";\n";
#else
    std::string text =
        "this build reads 3DS (its own reader), OBJ (tinyobjloader) and\n"
        "glTF 2.0 .gltf and .glb (tinygltf);\n";
#endif
    return text +
           "a file that starts with 0x4D4D (a 3DS main chunk) is read as 3DS,\n"
           "one that starts with glTF as GLB, any other by its extension, and\n"
           "one without (standard input too) by its content; a glTF file's\n"
           "buffers are read from it, from data: URIs or from files in its own\n"
           "folder or below it: no absolute path, no .., no URL (standard\n"
           "input has none)";
}

std::string modelFileLimitText() {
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
    const ModelFormat format = chooseModelFormat(name, bytes.data(), bytes.size());
    if (format == ModelFormat::Unread) return unreadReason(name, bytes.data(), bytes.size());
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
        why = readAssimpMesh(bytes.data(), bytes.size(),
                             modelExtension(name, bytes.data(), bytes.size()), mesh);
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
