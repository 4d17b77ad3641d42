// The format of a model file from its name and bytes, and the one call that
// reads it with the reader of that format.
#include "model/model_read.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/model_internal.h"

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

ModelModule& module() {
    static ModelModule loaded;
    return loaded;
}

bool moduleReads(const std::string& extension) {
    const std::vector<std::string>& read = module().extensions;
    return !extension.empty() && std::find(read.begin(), read.end(), extension) != read.end();
}

ModelFormat formatOf(const std::string& extension) {
    if (extension == "3ds") return ModelFormat::Model3ds;
    if (extension == "obj") return ModelFormat::Obj;
    if (extension == "gltf" || extension == "glb") return ModelFormat::Gltf;
    if (moduleReads(extension)) return ModelFormat::Module;
    return ModelFormat::Unread;
}

}  // namespace

void setModelModule(ModelModule reader) {
    module() = std::move(reader);
}

std::vector<std::string> modelExtensionsRead() {
    std::vector<std::string> extensions = {"3ds", "obj", "gltf", "glb"};
    for (const auto& f : KNOWN_FORMATS) {
        if (moduleReads(f.extension)) extensions.push_back(f.extension);
    }
    return extensions;
}

std::string modelExtension(const std::string& name, const uint8_t* data, size_t size) {
    if (size >= 2 && (data[0] | data[1] << 8) == MODEL3DS_MAGIC) return "3ds";
    if (startsWith(data, size, GLB_MAGIC)) return "glb";
    const std::string extension = extensionOf(name);
    return extension.empty() ? extensionByContent(data, size) : extension;
}

ModelFormat chooseModelFormat(const std::string& name, const uint8_t* data, size_t size) {
    return formatOf(modelExtension(name, data, size));
}

std::string modelFormatsHelp() {
    std::string text;
    if (module().extensions.empty()) {
        text =
            "this build reads 3DS (its own reader), OBJ (tinyobjloader) and\n"
            "glTF 2.0 .gltf and .glb (tinygltf);\n";
    } else {
        std::string extensions;
        for (const std::string& e : module().extensions)
            extensions += (extensions.empty() ? "" : ", ") + e;
        text =
            "this build reads 3DS (its own reader), OBJ (tinyobjloader),\n"
            "glTF 2.0 .gltf and .glb (tinygltf) and, through " +
            module().library + ", " + extensions + ";\n";
    }
    return text +
           "a file that starts with 0x4D4D (a 3DS main chunk) is read as 3DS,\n"
           "one that starts with glTF as GLB, any other by its extension, and\n"
           "one without (standard input too) by its content; a glTF file's\n"
           "buffers are read from it, from data: URIs or from files in its own\n"
           "folder or below it: no absolute path, no .., no URL (standard\n"
           "input has none)";
}

std::string readModel(const std::string& name, const uint8_t* data, size_t size,
                      const ModelFolderReader& folder, Mesh& mesh, ModelLimits limits) {
    mesh = {};
    const std::string extension = modelExtension(name, data, size);
    const ModelFormat format = formatOf(extension);
    std::string why;
    switch (format) {
        case ModelFormat::Unread:
            return unreadReason(name, data, size);
        case ModelFormat::Model3ds:
            why = read3dsMesh(data, size, mesh, limits);
            break;
        case ModelFormat::Obj:
            why = readObjMesh(data, size, mesh, limits);
            break;
        case ModelFormat::Gltf:
            why = readGltfMesh(data, size, folder, mesh, limits);
            break;
        case ModelFormat::Module:
            why = module().read(data, size, extension, mesh, limits);
            break;
    }
    if (why.empty()) why = checkMesh(mesh, limits);
    if (!why.empty()) {
        mesh = {};
        return why;
    }
    // STL, PLY and glTF: shared corners, as an OBJ file has them; a 3DS
    // file's faces name the vertices of their object already.
    if (format == ModelFormat::Gltf || format == ModelFormat::Module) weldVertices(mesh);
    return {};
}
