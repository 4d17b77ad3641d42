// OBJ files through tinyobjloader's streaming reader: each vertex and face
// line reaches a callback as it is parsed, so nothing but the mesh itself is
// kept, and a file past the limits is refused by the line check before the
// reader sees it. Material libraries are
// never opened (no material reader is given), so no file is read but the
// bytes handed in.
//
// The reader takes what it cannot parse as 0 and an index past 32 bits
// wrapped, so every vertex and face line is checked first, split and
// parsed as the reader splits and parses it: a file passes only when the
// reader would read every coordinate and index as written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <streambuf>

#include "model/model_internal.h"

// The library's one definition in this library.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace {

// No writer puts a megabyte on one line; the reader copies each line whole,
// so a file of one endless line would cost several times its size.
constexpr size_t MAX_LINE_BYTES = size_t(1) << 20;
// Longer words are cut in the messages.
constexpr size_t MAX_QUOTED = 32;
// An index of more digits is out of range in any file; larger values count
// as this one.
constexpr uint64_t INDEX_CEILING = uint64_t(1) << 40;

// The reader's separators within a line.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A word of the file in a message, in quotes.
std::string quoted(const char* begin, const char* end) {
    const size_t size = size_t(end - begin);
    return '"' +
           (size <= MAX_QUOTED ? std::string(begin, size)
                               : std::string(begin, MAX_QUOTED) + "...") +
           '"';
}

// An index as written, cut like a quoted word.
std::string written(const char* begin, const char* end) {
    const std::string word = quoted(begin, end);
    return word.substr(1, word.size() - 2);
}

// A number as the reader parses it, and nothing after it: a sign, digits
// with at most one point among or before them, and an exponent of digits.
bool isNumber(const char* at, const char* end) {
    if (at < end && (*at == '+' || *at == '-')) ++at;
    size_t digits = 0;
    for (; at < end && isDigit(*at); ++at) ++digits;
    if (at < end && *at == '.') {
        for (++at; at < end && isDigit(*at); ++at) ++digits;
    }
    if (digits == 0) return false;
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) ++at;
        if (at == end || !isDigit(*at)) return false;
        while (at < end && isDigit(*at)) ++at;
    }
    return at == end;
}

// A vertex index: a sign and digits.
bool isIndex(const char* at, const char* end) {
    if (at < end && (*at == '+' || *at == '-')) ++at;
    if (at == end) return false;
    return std::all_of(at, end, isDigit);
}

// Its magnitude, INDEX_CEILING for any larger.
uint64_t indexMagnitude(const char* at, const char* end) {
    if (*at == '+' || *at == '-') ++at;
    uint64_t value = 0;
    for (; at < end; ++at) value = std::min(value * 10 + uint64_t(*at - '0'), INDEX_CEILING);
    return value;
}

// The checks of every vertex and face line, before the reader runs.
struct LineCheck {
    uint64_t vertices = 0;  // v lines
    uint64_t faces = 0;     // f lines with at least one corner
    std::string fault;
};

// A v line after its "v": at least three numbers, each finite as a float
// (the reader parses them with its own routine, then rounds to float).
std::string checkVertex(const char* at, const char* end, uint64_t vertex) {
    auto where = [vertex] { return "vertex " + std::to_string(vertex); };
    for (int k = 0; k < 3; ++k) {
        while (at < end && isBlank(*at)) ++at;
        const char* word = at;
        while (at < end && !isBlank(*at)) ++at;
        if (word == at)
            return where() + " has " + std::to_string(k) + " coordinate" + (k == 1 ? "" : "s") +
                   ", not 3";
        double value = 0;
        if (!isNumber(word, at) || !tinyobj::tryParseDouble(word, at, &value))
            return where() + " has a coordinate that is not a number: " + quoted(word, at);
        if (!std::isfinite(static_cast<tinyobj::real_t>(value)))
            return where() + " has a coordinate that is not finite: " + quoted(word, at);
    }
    return {};
}

// The largest forward index so far, checked at the end, when the vertex
// count is known.
struct LargestIndex {
    uint64_t value = 0;
    std::string written;
    uint64_t line = 0, face = 0;
};

// Each corner of an f line after its "f" as the reader splits them (its
// parseRawTriple: "v", "v/t", "v//n", "v/t/n"), visited with the words of
// its vertex index; returns the number of corners.
template <class Visit>
size_t forEachCorner(const char* at, const char* end, Visit&& visit) {
    auto wordEnd = [end](const char* p) {
        while (p < end && *p != '/' && !isBlank(*p)) ++p;
        return p;
    };
    size_t corners = 0;
    while (at < end && isBlank(*at)) ++at;
    while (at < end) {
        const char* index = at;
        at = wordEnd(at);
        ++corners;
        if (!visit(index, at)) return corners;
        if (at < end && *at == '/') {
            ++at;
            if (at < end && *at == '/') {
                at = wordEnd(at + 1);
            } else {
                at = wordEnd(at);
                if (at < end && *at == '/') at = wordEnd(at + 1);
            }
        }
        while (at < end && isBlank(*at)) ++at;
    }
    return corners;
}

bool countOnly(const char*, const char*) {
    return true;
}

// Every vertex index of a face of three corners or more written in full,
// none 0, a relative one within the vertices before it.
std::string checkFace(const char* at, const char* end, uint64_t face, uint64_t verticesBefore,
                      uint64_t line, LargestIndex& largest) {
    auto where = [face] { return "face " + std::to_string(face); };
    std::string fault;
    forEachCorner(at, end, [&](const char* begin, const char* stop) {
        const uint64_t magnitude = isIndex(begin, stop) ? indexMagnitude(begin, stop) : 0;
        if (!isIndex(begin, stop)) {
            fault = where() + " has a corner that is not a vertex number: " + quoted(begin, stop);
        } else if (magnitude == 0) {
            fault = where() + " names vertex 0";
        } else if (*begin == '-' && magnitude > verticesBefore) {
            fault = where() + " names vertex " + written(begin, stop) + " of " +
                    std::to_string(verticesBefore) + " before it";
        } else if (*begin != '-' && magnitude > largest.value) {
            largest = {magnitude, written(begin, stop), line, face};
        }
        return fault.empty();
    });
    return fault;
}

// The lines as the reader splits them: at "\n", "\r\n" or "\r". A file
// past the limits is refused here, without the reader's pass over it.
LineCheck checkObjLines(const uint8_t* data, size_t size, const ModelLimits& limits) {
    LineCheck check;
    LargestIndex largest;
    uint64_t triangles = 0;
    const char* text = reinterpret_cast<const char*>(data);
    const char* const stop = text + size;
    for (uint64_t line = 1; text < stop; ++line) {
        const char* const limit = text + std::min<size_t>(size_t(stop - text), MAX_LINE_BYTES + 1);
        const char* end = text;
        while (end < limit && *end != '\n' && *end != '\r') ++end;
        std::string why;
        if (end == limit && limit != stop) {
            why = "longer than " + std::to_string(MAX_LINE_BYTES >> 20) + " MiB";
        } else if (std::memchr(text, '\0', size_t(end - text))) {
            // The reader would end the line there; no text has one.
            why = "a zero byte, not text";
        } else {
            const char* word = text;
            while (word < end && isBlank(*word)) ++word;
            const bool keyword = end - word >= 2 && isBlank(word[1]);
            if (keyword && word[0] == 'v') {
                check.fault = countsFault(++check.vertices, triangles, limits);
                if (!check.fault.empty()) return check;
                why = checkVertex(word + 2, end, check.vertices);
            } else if (keyword && word[0] == 'f') {
                const size_t corners = forEachCorner(word + 2, end, countOnly);
                if (corners > 0) ++check.faces;
                // Points and lines are not drawn, so not checked.
                if (corners >= 3) triangles += corners - 2;
                check.fault = countsFault(check.vertices, triangles, limits);
                if (!check.fault.empty()) return check;
                if (corners >= 3)
                    why = checkFace(word + 2, end, check.faces, check.vertices, line, largest);
            }
        }
        if (!why.empty()) {
            check.fault = "line " + std::to_string(line) + ": " + why;
            return check;
        }
        text = end;
        if (text < stop && *text == '\r') ++text;
        if (text < stop && *text == '\n') ++text;
    }
    if (largest.value > check.vertices) {
        check.fault = "line " + std::to_string(largest.line) + ": face " +
                      std::to_string(largest.face) + " names vertex " + largest.written + " of " +
                      std::to_string(check.vertices);
    }
    return check;
}

// The bytes as a stream, without copying them.
class ByteStream : public std::streambuf {
  public:
    ByteStream(const uint8_t* data, size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

// The lines have passed checkObjLines, limits included, so what the reader
// hands on is stored as it comes.
struct ObjRead {
    explicit ObjRead(Mesh& m) : mesh(m) {}
    Mesh& mesh;
    uint64_t vertexLines = 0;  // every v line
    uint64_t faceLines = 0;    // every f line with at least one corner
    // The first fault; once set, nothing more is stored.
    std::string fault;
};

// What no file can cause once its lines passed checkObjLines: the reader
// and the check split or counted the lines differently.
const char* const DISAGREEMENT = "the OBJ reader and its line check disagree";

void takeVertex(void* user, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z,
                tinyobj::real_t) {
    ObjRead& r = *static_cast<ObjRead*>(user);
    ++r.vertexLines;
    if (!r.fault.empty()) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        r.fault = DISAGREEMENT;
        return;
    }
    r.mesh.vertices.push_back(storedFromYUp(x, y, z));
}

// A relative index (negative) counts back from the vertices read so far.
// The line check has seen every index within the vertices.
void takeFace(void* user, tinyobj::index_t* corners, int count) {
    ObjRead& r = *static_cast<ObjRead*>(user);
    ++r.faceLines;
    if (!r.fault.empty() || count < 3) return;  // points and lines are not drawn
    auto resolve = [&](int raw, uint32_t& index) {
        const int64_t at = raw < 0 ? int64_t(r.vertexLines) + raw : int64_t(raw) - 1;
        if (raw == 0 || at < 0 || at >= int64_t(uint32_t(-1))) {
            r.fault = DISAGREEMENT;
            return false;
        }
        index = uint32_t(at);
        return true;
    };
    uint32_t first, previous, next;
    if (!resolve(corners[0].vertex_index, first) || !resolve(corners[1].vertex_index, previous))
        return;
    // A fan from the first corner.
    for (int k = 2; k < count; ++k, previous = next) {
        if (!resolve(corners[k].vertex_index, next)) return;
        r.mesh.corners.insert(r.mesh.corners.end(), {first, previous, next});
    }
}

}  // namespace

std::string readObjMesh(const uint8_t* data, size_t size, Mesh& mesh, ModelLimits limits) {
    mesh = {};
    const LineCheck lines = checkObjLines(data, size, limits);
    if (!lines.fault.empty()) return lines.fault;
    ObjRead r{mesh};
    tinyobj::callback_t callbacks;
    callbacks.vertex_cb = takeVertex;
    callbacks.index_cb = takeFace;
    ByteStream bytes(data, size);
    std::istream in(&bytes);
    std::string warnings, errors;
    const bool parsed =
        tinyobj::LoadObjWithCallback(in, callbacks, &r, nullptr, &warnings, &errors);
    if (r.fault.empty() && (r.vertexLines != lines.vertices || r.faceLines != lines.faces))
        r.fault = DISAGREEMENT;
    if (!r.fault.empty()) {
        mesh = {};
        return r.fault;
    }
    if (!parsed) {
        mesh = {};
        const std::string why = errors.substr(0, errors.find('\n'));
        return why.empty() ? "not an OBJ file" : why;
    }
    return {};
}
