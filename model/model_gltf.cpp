// glTF 2.0 files through tinygltf: its parser fills its model of the file,
// and what that model claims is checked and walked here. Before the library
// sees the bytes, a GLB file's chunks are checked against its length (the
// library trusts the BIN chunk's) and the JSON's nesting and size are
// measured (the library turns extras into values recursively, and its
// document takes tens of bytes a value). After it, the nodes are walked
// without recursion, each once, and every accessor, view and buffer is
// checked before a byte of it is read.
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>  // tinygltf's writer needs it, also without its file system

#include "model/model_internal.h"

// The library's one definition in this library. No file system of its own
// (buffers in other files come through ModelFolderReader), no images, and
// JSON faults returned rather than thrown: the web build cannot catch.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NOEXCEPTION
#include <tiny_gltf.h>

namespace {

// Real files nest a few levels (extras, a user's data, a few more); the
// bound keeps the library's recursion a few kilobytes of stack.
constexpr int MAX_JSON_DEPTH = 64;
// Values (each array element, object member and array; an object counts as
// 4): a scene of some 100,000 nodes with their transforms. The library
// holds a value in some 200 bytes (the JSON's document, then its own copy
// of extras) and makes an object a record of up to 700, so that no file
// takes more than about 200 MB before it is checked.
constexpr uint64_t OBJECT_VALUES = 4;
constexpr uint64_t MAX_JSON_VALUES = uint64_t(1) << 20;
constexpr uint32_t MAX_NODE_DEPTH = 1000;

constexpr uint32_t GLB_MAGIC = 0x46546C67;   // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;  // "JSON"
constexpr uint32_t CHUNK_BIN = 0x004E4942;   // "BIN\0"
constexpr size_t GLB_HEADER = 12, CHUNK_HEADER = 8;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string str(uint64_t n) {
    return std::to_string(n);
}

// A name from the file, for a message: printable and short.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, 60)) out += std::isprint(uint8_t(c)) ? c : '?';
    return text.size() > 60 ? out + "..." : out;
}

// The JSON chunk of a GLB file, after its header and the first two chunks'
// headers are checked to lie within the length it gives.
std::string checkGlb(const uint8_t* data, size_t size, size_t& jsonSize) {
    if (size < GLB_HEADER) return "GLB header cut short";
    const uint32_t version = le32(data + 4), length = le32(data + 8);
    if (version == 1) return "GLB of glTF 1.0, which is obsolete and not read (glTF 2.0 is)";
    if (version != 2) return "GLB version " + str(version) + " is not read (2 is)";
    if (length > size)
        return "GLB length " + str(length) + " past the file's " + str(size) + " bytes";
    if (length < GLB_HEADER + CHUNK_HEADER || le32(data + 16) != CHUNK_JSON)
        return "GLB without its JSON chunk";
    const uint32_t json = le32(data + 12);
    if (json == 0 || json > length - GLB_HEADER - CHUNK_HEADER)
        return "GLB JSON chunk of " + str(json) + " bytes past the GLB length " + str(length);
    const uint64_t bin = GLB_HEADER + CHUNK_HEADER + uint64_t(json);
    if (bin < length) {
        if (length - bin < CHUNK_HEADER + 4) return "GLB chunk after the JSON cut short";
        const uint32_t binSize = le32(data + bin), type = le32(data + bin + 4);
        if (type != CHUNK_BIN) return "GLB second chunk is not BIN";
        if (binSize > length - bin - CHUNK_HEADER)
            return "GLB BIN chunk of " + str(binSize) + " bytes past the GLB length " + str(length);
        if (binSize % 4 != 0)
            return "GLB BIN chunk of " + str(binSize) + " bytes, not a multiple of 4";
    }
    jsonSize = json;
    return {};
}

// How deep the JSON nests and how many values it holds, counted outside its
// strings.
std::string checkJsonShape(const uint8_t* text, size_t size) {
    int depth = 0;
    uint64_t values = 1;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = text[i];
        if (c == '"') {
            for (++i; i < size && text[i] != '"'; ++i) i += text[i] == '\\';
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH)
                return "JSON nested deeper than " + str(MAX_JSON_DEPTH) + " levels";
            values += c == '{' ? OBJECT_VALUES : 1;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',') {
            ++values;
        }
        if (values > MAX_JSON_VALUES)
            return "JSON of more than " + str(MAX_JSON_VALUES) + " values (an object counts as 4)";
    }
    return {};
}

// Why a buffer's URI, as the library has decoded it (%XX undone), does not
// name a file in the model's folder: the standard safe form, a relative path
// without "..", no absolute path, drive or URL.
std::string unsafePath(const std::string& path) {
    if (path.starts_with("data:"))
        return "is a data: URI of a kind not read (base64 of application/octet-stream or "
               "application/gltf-buffer is)";
    if (path.find(':') != std::string::npos) return "names a URL or a drive (" + shown(path) + ")";
    if (path[0] == '/' || path[0] == '\\') return "names an absolute path (" + shown(path) + ")";
    for (const char c : path) {
        if (uint8_t(c) < 0x20) return "names a file with a control character in its name";
    }
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find_first_of("/\\", at), path.size());
        if (path.compare(at, end - at, "..") == 0)
            return "names a file outside the model's folder (" + shown(path) + ")";
        at = end + 1;
    }
    return {};
}

// The library's file system: each buffer in another file is checked here
// and read through the folder reader. The library parses the buffers in
// order, so the next one's number is the count it has kept.
struct BufferFiles {
    const ModelFolderReader* folder;
    const tinygltf::Model* model;
    std::string fault;  // the first, in our words
    std::string lastPath;
    size_t lastBuffer = 0;
};

bool fileExists(const std::string& path, void* user) {
    BufferFiles& files = *static_cast<BufferFiles*>(user);
    if (!files.fault.empty()) return false;  // the library's second try, in "./"
    const std::string buffer = "buffer " + str(files.model->buffers.size());
    const std::string why = unsafePath(path);
    if (path.empty()) {
        files.fault = buffer + " has no uri";
    } else if (path.starts_with("data:")) {
        files.fault = buffer + " " + why;
    } else if (!why.empty()) {
        files.fault = buffer + " " + why + ": only files in the model's folder are read";
    } else if (!*files.folder) {
        files.fault = buffer + " is in another file (" + shown(path) +
                      "), which a model without a folder cannot read: use .glb or data: URIs";
    }
    return files.fault.empty();
}

std::string samePath(const std::string& path, void*) {
    return path;
}

bool readFile(std::vector<unsigned char>* bytes, std::string*, const std::string& path,
              void* user) {
    BufferFiles& files = *static_cast<BufferFiles*>(user);
    files.lastBuffer = files.model->buffers.size();
    files.lastPath = path;
    const std::string why = (*files.folder)(path, *bytes);
    if (!why.empty()) {
        files.fault = "buffer " + str(files.lastBuffer) + " (" + shown(path) + "): " + why;
        bytes->clear();
    }
    return why.empty();
}

bool writeNothing(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    return true;
}

// The JSON parser's own message for text it refuses ("parse error at line
// 1, column 2: ..."), which the library does not pass on without
// exceptions.
struct JsonFault : nlohmann::json_sax<nlohmann::json> {
    std::string message;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& fault) override {
        message = fault.what();
        return false;
    }
};

std::string jsonFault(const uint8_t* text, size_t size) {
    JsonFault sax;
    nlohmann::json::sax_parse(text, text + size, &sax, nlohmann::json::input_format_t::json, false);
    std::string why = sax.message;
    if (why.starts_with("[json.exception.")) why = why.substr(why.find("] ") + 2);
    return why.empty() ? "JSON that is not an object" : "not JSON: " + why;
}

// The library's reason in our form: its first line, "'count' property is
// missing in Accessor" as "an accessor has no count".
std::string libraryFault(const std::string& err) {
    std::string line = err.substr(0, err.find('\n'));
    while (!line.empty() && (line.back() == '.' || line.back() == ' ')) line.pop_back();
    const std::string missing = "' property is missing in ";
    const size_t at = line.find(missing);
    if (line.starts_with("'") && at != std::string::npos) {
        std::string parent;
        for (const char c : line.substr(at + missing.size())) {
            if (std::isupper(uint8_t(c)) && !parent.empty()) parent += ' ';
            parent += char(std::tolower(uint8_t(c)));
        }
        const bool vowel = !parent.empty() && std::strchr("aeiou", parent[0]);
        return (vowel ? "an " : "a ") + parent + " has no " + line.substr(1, at - 1);
    }
    if (line.starts_with("\"asset\" object not found")) return "no asset with its version";
    if (line.size() > 1 && std::isupper(uint8_t(line[0])) && std::islower(uint8_t(line[1])))
        line[0] = char(std::tolower(uint8_t(line[0])));
    if (line.size() > 160) line = line.substr(0, 160) + "...";
    return line.empty() ? "not a glTF file" : line;
}

// A node's placement: the affine part of a 4 x 4 matrix, rows of (x, y, z, w).
struct Affine {
    double m[3][4];
};

constexpr Affine IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

bool isIdentity(const Affine& a) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (a.m[r][c] != IDENTITY.m[r][c]) return false;
        }
    }
    return true;
}

Affine operator*(const Affine& a, const Affine& b) {
    Affine t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = c == 3 ? a.m[r][3] : 0.0;
            for (int k = 0; k < 3; ++k) sum += a.m[r][k] * b.m[k][c];
            t.m[r][c] = sum;
        }
    }
    return t;
}

// The node's own transform: its matrix (column-major), or translation,
// rotation (a quaternion x, y, z, w) and scale, as T * R * S.
std::string localTransform(const tinygltf::Node& node, size_t index, Affine& out) {
    const std::string where = "node " + str(index);
    out = IDENTITY;
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16)
            return where + " has a matrix of " + str(node.matrix.size()) + " numbers, not 16";
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) out.m[r][c] = node.matrix[size_t(4 * c + r)];
        }
        return {};
    }
    const struct {
        const std::vector<double>& numbers;
        size_t size;
        const char* name;
    } parts[] = {{node.translation, 3, "translation"},
                 {node.rotation, 4, "rotation"},
                 {node.scale, 3, "scale"}};
    for (const auto& part : parts) {
        if (!part.numbers.empty() && part.numbers.size() != part.size)
            return where + " has a " + part.name + " of " + str(part.numbers.size()) +
                   " numbers, not " + str(part.size);
    }
    if (!node.rotation.empty()) {
        const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2],
                     w = node.rotation[3];
        const Affine r = {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0}}};
        out = r;
    }
    if (!node.scale.empty()) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) out.m[r][c] *= node.scale[size_t(c)];
        }
    }
    if (!node.translation.empty()) {
        for (int r = 0; r < 3; ++r) out.m[r][3] = node.translation[size_t(r)];
    }
    return {};
}

struct Placed {
    size_t mesh;
    Affine transform;
};

// The scene's nodes, depth first in the file's order of children, each node
// once: a node reached twice is a cycle or a node of two parents, which the
// format forbids.
std::string placeMeshes(const tinygltf::Model& model, std::vector<Placed>& placed) {
    const size_t nodeCount = model.nodes.size();
    std::vector<int> roots;
    std::string from;
    if (model.defaultScene >= 0 || !model.scenes.empty()) {
        const size_t scene = model.defaultScene >= 0 ? size_t(model.defaultScene) : 0;
        if (scene >= model.scenes.size())
            return "the default scene is scene " + str(scene) + " of " + str(model.scenes.size());
        roots = model.scenes[scene].nodes;
        from = "scene " + str(scene);
    } else {
        std::vector<uint8_t> child(nodeCount, 0);
        for (const tinygltf::Node& node : model.nodes) {
            for (const int c : node.children) {
                if (c >= 0 && size_t(c) < nodeCount) child[size_t(c)] = 1;
            }
        }
        for (size_t n = 0; n < nodeCount; ++n) {
            if (!child[n]) roots.push_back(int(n));
        }
        if (roots.empty() && nodeCount > 0) return "no scene, and every node is a child (a cycle)";
    }
    struct Open {
        size_t node;
        uint32_t depth;
        Affine parent;
    };
    std::vector<Open> open;
    std::vector<uint8_t> visited(nodeCount, 0);
    auto push = [&](const std::vector<int>& nodes, const std::string& by, uint32_t depth,
                    const Affine& parent) -> std::string {
        for (size_t i = nodes.size(); i-- > 0;) {
            if (nodes[i] < 0 || size_t(nodes[i]) >= nodeCount)
                return by + " names node " + std::to_string(nodes[i]) + " of " + str(nodeCount);
            open.push_back({size_t(nodes[i]), depth, parent});
        }
        return {};
    };
    std::string why = push(roots, from.empty() ? "the file" : from, 0, IDENTITY);
    while (why.empty() && !open.empty()) {
        const Open at = open.back();
        open.pop_back();
        if (visited[at.node])
            return "node " + str(at.node) + " is reached twice (a cycle, or a node of two parents)";
        visited[at.node] = 1;
        if (at.depth >= MAX_NODE_DEPTH) return "nodes nested deeper than " + str(MAX_NODE_DEPTH);
        const tinygltf::Node& node = model.nodes[at.node];
        Affine local;
        why = localTransform(node, at.node, local);
        if (!why.empty()) break;
        const Affine transform = at.parent * local;
        if (node.mesh >= 0) {
            if (size_t(node.mesh) >= model.meshes.size())
                return "node " + str(at.node) + " names mesh " + str(size_t(node.mesh)) + " of " +
                       str(model.meshes.size());
            placed.push_back({size_t(node.mesh), transform});
        }
        why = push(node.children, "node " + str(at.node), at.depth + 1, transform);
    }
    return why;
}

// An accessor's elements, each in the buffer's bytes.
struct Elements {
    const uint8_t* at = nullptr;
    size_t stride = 0;
    size_t count = 0;
};

// The accessor's elements of elementSize bytes, after checking that every
// one lies inside its buffer view and the view inside its buffer.
std::string accessorElements(const tinygltf::Model& model, int index, size_t elementSize,
                             Elements& out) {
    if (index < 0 || size_t(index) >= model.accessors.size())
        return "names accessor " + std::to_string(index) + " of " + str(model.accessors.size());
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    const std::string where = "accessor " + str(size_t(index));
    if (accessor.sparse.isSparse) return where + " is sparse, which is not read";
    if (accessor.count == 0) return where + " has a count of 0";
    if (accessor.bufferView < 0) return where + " has no buffer view";
    if (size_t(accessor.bufferView) >= model.bufferViews.size())
        return where + " names buffer view " + str(size_t(accessor.bufferView)) + " of " +
               str(model.bufferViews.size());
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    const std::string viewName = "buffer view " + str(size_t(accessor.bufferView));
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
        return viewName + " names buffer " + std::to_string(view.buffer) + " of " +
               str(model.buffers.size());
    const size_t bufferSize = model.buffers[size_t(view.buffer)].data.size();
    if (view.byteOffset > bufferSize || view.byteLength > bufferSize - view.byteOffset)
        return viewName + " (" + str(view.byteLength) + " bytes from byte " + str(view.byteOffset) +
               ") passes the end of buffer " + str(size_t(view.buffer)) + " (" + str(bufferSize) +
               " bytes)";
    const size_t stride = view.byteStride != 0 ? view.byteStride : elementSize;
    if (stride < elementSize)
        return viewName + " has a stride of " + str(stride) + " bytes, less than " + where +
               "'s elements of " + str(elementSize);
    // Every element, the last one whole, within the view: count is at most
    // the view's length over the stride, so the product cannot wrap.
    const size_t length = view.byteLength;
    if (accessor.byteOffset > length || elementSize > length - accessor.byteOffset ||
        accessor.count - 1 > (length - accessor.byteOffset - elementSize) / stride)
        return where + " (" + str(accessor.count) + " elements of " + str(elementSize) +
               " bytes from byte " + str(accessor.byteOffset) + ") passes the end of " + viewName +
               " (" + str(length) + " bytes)";
    out.at = model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset;
    out.stride = stride;
    out.count = accessor.count;
    return {};
}

// A primitive that makes triangles, its positions and corners checked.
struct Triangles {
    Elements positions;
    Elements indices;  // count 0: the positions in order
    size_t indexSize = 0;
    int mode = TINYGLTF_MODE_TRIANGLES;
    size_t triangles = 0;
};

size_t cornerCount(const Triangles& t) {
    return t.indexSize ? t.indices.count : t.positions.count;
}

uint32_t cornerAt(const Triangles& t, size_t k) {
    if (!t.indexSize) return uint32_t(k);
    const uint8_t* p = t.indices.at + k * t.indices.stride;
    if (t.indexSize == 1) return p[0];
    if (t.indexSize == 2) return uint32_t(p[0] | p[1] << 8);
    return le32(p);
}

// The corners of triangle i: as they come, as a strip (every other one
// turned, so all keep the first one's winding) or as a fan about the first.
void triangleCorners(const Triangles& t, size_t i, uint32_t out[3]) {
    if (t.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        const size_t odd = i % 2;
        out[0] = cornerAt(t, i);
        out[1] = cornerAt(t, i + 1 + odd);
        out[2] = cornerAt(t, i + 2 - odd);
    } else if (t.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        out[0] = cornerAt(t, i + 1);
        out[1] = cornerAt(t, i + 2);
        out[2] = cornerAt(t, 0);
    } else {
        for (int k = 0; k < 3; ++k) out[k] = cornerAt(t, 3 * i + size_t(k));
    }
}

// Whether the primitive is drawn (triangles with positions), and its parts
// checked: positions of three floats, indices unsigned and naming them.
std::string primitiveTriangles(const tinygltf::Model& model, size_t mesh, size_t index,
                               Triangles& out, bool& drawn) {
    const tinygltf::Primitive& primitive = model.meshes[mesh].primitives[index];
    const std::string where = "mesh " + str(mesh) + " primitive " + str(index);
    drawn = false;
    if (primitive.mode < TINYGLTF_MODE_POINTS || primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN)
        return where + " has mode " + std::to_string(primitive.mode) + ", which is none of glTF's";
    const auto position = primitive.attributes.find("POSITION");
    if (primitive.mode < TINYGLTF_MODE_TRIANGLES || position == primitive.attributes.end())
        return {};  // points and lines, and a primitive with nothing to place, draw nothing
    out.mode = primitive.mode;
    if (position->second >= 0 && size_t(position->second) < model.accessors.size()) {
        const tinygltf::Accessor& a = model.accessors[size_t(position->second)];
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || a.type != TINYGLTF_TYPE_VEC3)
            return where + ": positions are not three floats (accessor " +
                   str(size_t(position->second)) + ")";
    }
    std::string why = accessorElements(model, position->second, 12, out.positions);
    if (!why.empty()) return where + " positions: " + why;
    if (primitive.indices >= 0) {
        if (size_t(primitive.indices) < model.accessors.size()) {
            const tinygltf::Accessor& a = model.accessors[size_t(primitive.indices)];
            const int type = a.componentType;
            out.indexSize = type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                            : type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                            : type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                             : 0;
            if (out.indexSize == 0 || a.type != TINYGLTF_TYPE_SCALAR)
                return where + ": indices are not unsigned bytes, shorts or ints (accessor " +
                       str(size_t(primitive.indices)) + ")";
        }
        why = accessorElements(model, primitive.indices, std::max<size_t>(out.indexSize, 1),
                               out.indices);
        if (!why.empty()) return where + " indices: " + why;
    }
    const size_t corners = cornerCount(out);
    if (out.mode == TINYGLTF_MODE_TRIANGLES) {
        if (corners % 3 != 0)
            return where + " has " + str(corners) + " corners, not whole triangles";
        out.triangles = corners / 3;
    } else {
        out.triangles = corners >= 3 ? corners - 2 : 0;
    }
    for (size_t k = 0; out.indexSize && k < corners; ++k) {
        const uint32_t v = cornerAt(out, k);
        if (v >= out.positions.count)
            return where + " names vertex " + str(v) + " of " + str(out.positions.count) +
                   " at corner " + str(k);
    }
    drawn = true;
    return {};
}

// Extensions a file may require that change nothing this reader reads.
bool harmlessExtension(const std::string& name) {
    return name.starts_with("KHR_materials_") || name.starts_with("KHR_texture_") ||
           name == "KHR_lights_punctual" || name == "KHR_mesh_quantization";
}

std::string readGltf(const uint8_t* data, size_t size, const ModelFolderReader& folder, Mesh& mesh,
                     const ModelLimits& limits) {
    const bool binary = size >= 4 && le32(data) == GLB_MAGIC;
    size_t jsonAt = 0, jsonSize = size;
    if (binary) {
        jsonAt = GLB_HEADER + CHUNK_HEADER;
        const std::string why = checkGlb(data, size, jsonSize);
        if (!why.empty()) return why;
    }
    if (size > UINT32_MAX) return "too large for a glTF file";
    std::string why = checkJsonShape(data + jsonAt, jsonSize);
    if (!why.empty()) return why;

    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    BufferFiles files{&folder, &model, {}, {}, 0};
    loader.SetFsCallbacks({fileExists, samePath, readFile, writeNothing, &files});
    loader.SetImageLoader(skipImage, nullptr);
    std::string err, warn;
    const bool loaded =
        binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, data, unsigned(size), "")
               : loader.LoadASCIIFromString(
                     &model, &err, &warn, reinterpret_cast<const char*>(data), unsigned(size), "");
    if (!files.fault.empty()) return files.fault;
    if (!loaded) {
        if (err.starts_with("Failed to parse JSON")) return jsonFault(data + jsonAt, jsonSize);
        if (err.starts_with("Failed to decode 'uri'"))
            return "buffer " + str(model.buffers.size()) +
                   ": its data: URI is not base64 of its byteLength";
        if (err.starts_with("File size mismatch") || err.starts_with("File is empty"))
            return "buffer " + str(files.lastBuffer) + " (" + shown(files.lastPath) +
                   "): the file's size is not the buffer's byteLength";
        return libraryFault(err);
    }
    const std::string& version = model.asset.version;
    if (version.starts_with("1"))
        return "glTF " + shown(version) + ", which is obsolete and not read (glTF 2.0 is)";
    if (!version.starts_with("2."))
        return "glTF version " + shown(version) + " is not read (2.0 is)";
    for (const std::string& extension : model.extensionsRequired) {
        if (!harmlessExtension(extension))
            return "needs the extension " + shown(extension) + ", which is not read";
    }

    std::vector<Placed> placed;
    why = placeMeshes(model, placed);
    if (!why.empty()) return why;

    // The counts first, every part checked, so that nothing beyond the
    // limits is stored.
    uint64_t vertexCount = 0, faceCount = 0, primitiveCount = 0;
    for (const Placed& p : placed) {
        const size_t primitives = model.meshes[p.mesh].primitives.size();
        primitiveCount += primitives;
        if (primitiveCount > limits.vertices)
            return "more than " + str(limits.vertices) + " primitives placed";
        for (size_t i = 0; i < primitives; ++i) {
            Triangles t;
            bool drawn;
            why = primitiveTriangles(model, p.mesh, i, t, drawn);
            if (!why.empty()) return why;
            if (!drawn) continue;
            vertexCount += t.positions.count;
            faceCount += t.triangles;
            why = countsFault(vertexCount, faceCount, limits);
            if (!why.empty()) return why;
        }
    }

    mesh.vertices.reserve(vertexCount);
    mesh.corners.reserve(3 * faceCount);
    for (const Placed& p : placed) {
        const bool asStored = isIdentity(p.transform);
        const double(*m)[4] = p.transform.m;
        for (size_t i = 0; i < model.meshes[p.mesh].primitives.size(); ++i) {
            Triangles t;
            bool drawn;
            primitiveTriangles(model, p.mesh, i, t, drawn);
            if (!drawn) continue;
            const uint32_t base = uint32_t(mesh.vertices.size());
            for (size_t v = 0; v < t.positions.count; ++v) {
                float f[3];
                std::memcpy(f, t.positions.at + v * t.positions.stride, sizeof f);
                if (!asStored) {
                    const double x = f[0], y = f[1], z = f[2];
                    for (int r = 0; r < 3; ++r)
                        f[r] = float(m[r][0] * x + m[r][1] * y + m[r][2] * z + m[r][3]);
                }
                mesh.vertices.push_back(storedFromYUp(f[0], f[1], f[2]));
            }
            for (size_t k = 0; k < t.triangles; ++k) {
                uint32_t c[3];
                triangleCorners(t, k, c);
                mesh.corners.insert(mesh.corners.end(), {base + c[0], base + c[1], base + c[2]});
            }
        }
    }
    return {};
}

}  // namespace

std::string readGltfMesh(const uint8_t* data, size_t size, const ModelFolderReader& folder,
                         Mesh& mesh, ModelLimits limits) {
    mesh = {};
    const std::string why = readGltf(data, size, folder, mesh, limits);
    if (!why.empty()) mesh = {};
    return why;
}
