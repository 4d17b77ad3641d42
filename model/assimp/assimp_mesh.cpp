// assimp's readers behind the project's Mesh: the bytes reach assimp through
// an IO system that holds them and nothing else, and the scene it makes is
// counted against the limits before anything is stored.
#include "model/assimp/assimp_mesh.h"

#include <assimp/BaseImporter.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Some of assimp's readers never stop on a broken file: its PLY reader,
// given a header cut inside a property line, reads at the end of the data
// forever. A reader that reads at the end this often, or reads the file over
// this many times, is stopped with an exception, which assimp reports as the
// file's fault.
constexpr int MAX_READS_AT_END = 4096;
constexpr size_t MAX_READS_OVER = 64;

// The bytes as the one file assimp may open.
class ByteStream : public Assimp::IOStream {
  public:
    ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(void* to, size_t size, size_t count) override {
        if (size == 0) return 0;
        const size_t whole = std::min(count, (size_ - at_) / size);
        if (whole == 0 && count > 0 && ++readsAtEnd_ > MAX_READS_AT_END)
            throw std::runtime_error("the reader does not stop at the end of the file");
        read_ += whole * size;
        if (read_ > MAX_READS_OVER * size_ + (size_t(1) << 20))
            throw std::runtime_error("the reader reads the file over and over");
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
    size_t read_ = 0;
    int readsAtEnd_ = 0;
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

// The size in bytes of a PLY scalar type, or 0 for a name that is none.
size_t plyTypeSize(const std::string& type) {
    const struct {
        const char* name;
        size_t size;
    } types[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},
                 {"short", 2}, {"ushort", 2},  {"int16", 2},  {"uint16", 2},
                 {"int", 4},   {"uint", 4},    {"int32", 4},  {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : types) {
        if (type == t.name) return t.size;
    }
    return 0;
}

// An element's or property's name: a word of letters, digits and '_' that
// does not start with a digit.
bool plyName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && !(name[0] >= '0' && name[0] <= '9') &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
               std::string::npos;
}

// A number as assimp's readers parse it (its fast_atoreal_move) and nothing
// after it: a sign, digits with at most one point among or before them, an
// exponent of digits. Stricter than the reader, which takes "1e" for 1.
bool decimalNumber(const std::string& word) {
    size_t at = 0, digits = 0;
    auto digit = [&] { return at < word.size() && word[at] >= '0' && word[at] <= '9'; };
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
    for (; digit(); ++at) ++digits;
    if (at < word.size() && word[at] == '.') {
        for (++at; digit(); ++at) ++digits;
    }
    if (digits == 0) return false;
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        ++at;
        if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
        if (!digit()) return false;
        while (digit()) ++at;
    }
    return at == word.size();
}

// A value of a PLY type as the reader parses it: a decimal number for the
// floating-point types; for the integer types digits, a minus before them
// for the signed ones, within the type's range (the reader takes what
// follows an integer it stopped in as the next value).
bool plyValue(const std::string& text, const std::string& type) {
    if (type.find("float") != std::string::npos || type == "double") return decimalNumber(text);
    const bool isSigned = type[0] != 'u';
    const size_t at = isSigned && !text.empty() && text[0] == '-' ? 1 : 0;
    if (at == text.size() || text.size() - at > 18 ||
        text.find_first_not_of("0123456789", at) != std::string::npos)
        return false;
    const uint64_t magnitude = std::stoull(text.substr(at));
    const uint64_t top = uint64_t(1) << (8 * plyTypeSize(type) - (isSigned ? 1 : 0));
    return at == 1 ? magnitude <= top : magnitude < top;
}

// A checked value of a PLY type, appended to a binary little-endian file's
// data: the number correctly rounded to the type (strtof, strtod), which
// assimp's own decimal parsing is not, in the last bit of some values.
void appendPlyBinary(const std::string& text, const std::string& type, std::vector<uint8_t>& out) {
    unsigned char bytes[8];
    size_t count = plyTypeSize(type);
    if (type == "float" || type == "float32") {
        const float value = std::strtof(text.c_str(), nullptr);
        std::memcpy(bytes, &value, sizeof value);
    } else if (type == "double" || type == "float64") {
        const double value = std::strtod(text.c_str(), nullptr);
        std::memcpy(bytes, &value, sizeof value);
    } else {
        // Checked in range already; two's complement by unsigned arithmetic.
        const bool negative = text[0] == '-';
        uint64_t value = std::stoull(text.substr(negative ? 1 : 0));
        if (negative) value = uint64_t(0) - value;
        for (size_t k = 0; k < count; ++k) bytes[k] = uint8_t(value >> (8 * k));
    }
    // The machine's float layout is the file's: both little-endian IEEE.
    static_assert(std::endian::native == std::endian::little, "float bytes as stored");
    out.insert(out.end(), bytes, bytes + count);
}

// The records after the header, as the header lays them out, each list's
// count within the data: the claims assimp's reader would allocate by hold.
// ASCII: one record a line, every value a number; with binary given, the
// records are also written there as binary little-endian data.
template <class Elements>
std::string checkPlyText(const uint8_t* data, size_t size, size_t at, const Elements& elements,
                         std::vector<uint8_t>* binary) {
    size_t line = 0;
    for (const auto& e : elements) {
        for (uint64_t record = 0; record < e.count; ++record) {
            ++line;
            const size_t end = std::min<size_t>(
                size, size_t(std::find(data + at, data + size, uint8_t('\n')) - data));
            if (at >= size) return "PLY data ends before element " + e.name + " does";
            std::vector<std::string> values;
            for (size_t i = at; i < end;) {
                const uint8_t c = data[i];
                if (c == ' ' || c == '\t' || c == '\r') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < end && data[j] != ' ' && data[j] != '\t' && data[j] != '\r') ++j;
                values.emplace_back(reinterpret_cast<const char*>(data + i), j - i);
                i = j;
            }
            at = end + 1;
            const std::string where = "PLY data line " + std::to_string(line);
            size_t v = 0;
            auto value = [&](const std::string& type) -> std::string {
                if (v >= values.size()) return where + ": a value missing";
                if (!plyValue(values[v], type))
                    return where + ": a value that is not " + (type[0] == 'i' ? "an " : "a ") +
                           type;
                if (binary) appendPlyBinary(values[v], type, *binary);
                ++v;
                return {};
            };
            for (const auto& p : e.properties) {
                if (p.countSize == 0) {
                    if (std::string why = value(p.type); !why.empty()) return why;
                    continue;
                }
                if (std::string why = value(p.countType); !why.empty()) return why;
                const std::string& count = values[v - 1];
                if (count[0] == '-' || count.size() > 9) return where + ": not a list count";
                const size_t items = std::stoul(count);
                if (items > values.size() - v) return where + ": a list longer than its line";
                for (size_t k = 0; k < items; ++k) {
                    if (std::string why = value(p.type); !why.empty()) return why;
                }
            }
            if (v != values.size()) return where + ": more values than the header names";
        }
    }
    return {};
}

// Binary: each list's count within the bytes that follow it.
template <class Elements>
std::string checkPlyBinary(const uint8_t* data, size_t size, size_t at, bool bigEndian,
                           const Elements& elements) {
    for (const auto& e : elements) {
        for (uint64_t record = 0; record < e.count; ++record) {
            for (const auto& p : e.properties) {
                if (p.countSize == 0) {
                    if (p.size > size - at)
                        return "PLY data ends before element " + e.name + " does";
                    at += p.size;
                    continue;
                }
                if (p.countSize > size - at)
                    return "PLY data ends before element " + e.name + " does";
                uint64_t items = 0;
                for (size_t k = 0; k < p.countSize; ++k) {
                    const uint8_t byte = data[at + (bigEndian ? k : p.countSize - 1 - k)];
                    items = items << 8 | byte;
                }
                at += p.countSize;
                // A signed count's top bit set is a negative count.
                if (items >> (8 * p.countSize - 1) && p.countSize > 1)
                    return "PLY data: a list of negative length";
                if (items > (size - at) / p.size)
                    return "PLY data: a list longer than the file in element " + e.name;
                at += size_t(items) * p.size;
            }
        }
    }
    return {};
}

// assimp's PLY reader crashes, frees twice or reads forever on some broken
// files, and sizes its arrays by the counts the header claims. So the file
// is checked here first, strictly: the lines the format defines and the
// types it names, each element once, its count within the limits and within
// what the bytes after the header can hold (a record takes at least a byte a
// property, two in ASCII: a digit and a separator), and then every record.
std::string checkPlyHeader(const uint8_t* data, size_t size, const ModelLimits& limits,
                           std::vector<uint8_t>* binary) {
    constexpr size_t MAX_HEADER = 1 << 16;
    const std::string text(reinterpret_cast<const char*>(data), std::min(size, MAX_HEADER));
    std::vector<std::vector<std::string>> lines;
    size_t at = 0, headerEnd = 0;
    while (headerEnd == 0) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return "PLY header without end_header";
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        for (size_t w = 0; w < line.size();) {
            if (line[w] == ' ' || line[w] == '\t') {
                ++w;
                continue;
            }
            const size_t stop = std::min(line.find_first_of(" \t", w), line.size());
            words.push_back(line.substr(w, stop - w));
            w = stop;
        }
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "PLY header not text";
            if (static_cast<unsigned char>(c) >= 0x7F) return "PLY header not text";
        }
        lines.push_back(words);
        at = end + 1;
        if (words.size() == 1 && words[0] == "end_header") headerEnd = at;
    }
    if (lines.size() < 2 || lines[0] != std::vector<std::string>{"ply"}) return "not a PLY file";
    const std::vector<std::string>& format = lines[1];
    if (format.size() != 3 || format[0] != "format" || format[2] != "1.0" ||
        (format[1] != "ascii" && format[1] != "binary_little_endian" &&
         format[1] != "binary_big_endian")) {
        return "PLY header: unknown format line";
    }
    const bool ascii = format[1] == "ascii";
    const bool bigEndian = format[1] == "binary_big_endian";
    struct Property {
        size_t countSize;  // the list's count type; 0 for a scalar
        size_t size;       // the value's, or each list item's
        std::string name;
        std::string countType, type;
    };
    struct Element {
        std::string name;
        uint64_t count;
        uint64_t leastBytes = 0;
        std::vector<Property> properties;
    };
    std::vector<Element> elements;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::vector<std::string>& w = lines[i];
        const std::string where = "PLY header line " + std::to_string(i + 1);
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "element") {
            if (w.size() != 3 || !plyName(w[1]) || w[2].empty() || w[2].size() > 10 ||
                w[2].find_first_not_of("0123456789") != std::string::npos) {
                return where + ": not an element line";
            }
            for (const Element& e : elements) {
                if (e.name == w[1]) return where + ": a second element " + w[1];
            }
            elements.push_back({w[1], std::stoull(w[2]), 0, {}});
        } else if (w[0] == "property") {
            if (elements.empty()) return where + ": a property before any element";
            size_t least = 0;
            if (!plyName(w.back())) return where + ": not a property line";
            if (w.size() == 3 && plyTypeSize(w[1])) {
                least = ascii ? 2 : plyTypeSize(w[1]);
                elements.back().properties.push_back({0, plyTypeSize(w[1]), w.back(), "", w[1]});
            } else if (w.size() == 5 && w[1] == "list" && plyTypeSize(w[2]) && plyTypeSize(w[3]) &&
                       w[2].find("float") == std::string::npos && w[2] != "double") {
                least = ascii ? 2 : plyTypeSize(w[2]);
                elements.back().properties.push_back(
                    {plyTypeSize(w[2]), plyTypeSize(w[3]), w.back(), w[2], w[3]});
            } else {
                return where + ": not a property line";
            }
            elements.back().leastBytes += least;
        } else {
            return where + ": not a header line";
        }
    }
    // The reader takes positions from the vertex element alone, and only
    // when it comes before the faces.
    bool positions = false;
    for (const Element& e : elements) {
        if (e.name == "face" && !positions) return "PLY header: no vertex element before the faces";
        if (e.name != "vertex") continue;
        int axes = 0;
        for (const char* axis : {"x", "y", "z"}) {
            axes += std::any_of(e.properties.begin(), e.properties.end(), [&](const Property& p) {
                return p.countSize == 0 && p.name == axis;
            });
        }
        if (axes < 3) return "PLY header: the vertex element has no x, y and z";
        positions = true;
    }
    if (!positions) return "PLY header: no vertex element";
    uint64_t needed = 0;
    for (const Element& e : elements) {
        // A face of the header is a triangle at least.
        const std::string over =
            countsFault(e.name == "vertex" ? e.count : 0, e.name == "face" ? e.count : 0, limits);
        if (!over.empty()) return over;
        if (e.count > (uint64_t(1) << 32)) return "PLY header: element " + e.name + " too large";
        needed += e.count * std::max<uint64_t>(e.leastBytes, 1);
    }
    if (needed > size - headerEnd) {
        return "PLY header claims " + std::to_string(needed) + " bytes of data, the file holds " +
               std::to_string(size - headerEnd);
    }
    if (!ascii) return checkPlyBinary(data, size, headerEnd, bigEndian, elements);
    if (binary) {
        // The same header, its format binary.
        binary->clear();
        const std::string header = "ply\nformat binary_little_endian 1.0\n";
        binary->insert(binary->end(), header.begin(), header.end());
        for (size_t i = 2; i < lines.size(); ++i) {
            std::string line;
            for (const std::string& word : lines[i]) line += (line.empty() ? "" : " ") + word;
            line += '\n';
            binary->insert(binary->end(), line.begin(), line.end());
        }
    }
    return checkPlyText(data, size, headerEnd, elements, binary);
}

// "nan", "inf" or "infinity" in any case, signed or not: what the reader
// takes for a number that is none.
bool stlNotANumber(std::string word) {
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.erase(0, 1);
    for (char& c : word) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word == "nan" || word == "inf" || word == "infinity";
}

constexpr size_t STL_HEADER = 80 + 4;  // a binary file's header and facet count
constexpr size_t STL_FACET = 50;       // a binary facet: 12 floats and 2 bytes

// The words of an ASCII STL file, with the line each is on.
class StlWords {
  public:
    StlWords(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next word, empty at the end; on the same line, empty at its end.
    std::string next(bool sameLine = false) {
        if (sameLine) {
            while (at_ < size_ && (data_[at_] == ' ' || data_[at_] == '\t')) ++at_;
        } else {
            skipSpace();
        }
        const size_t start = at_;
        while (at_ < size_ && !space(data_[at_])) ++at_;
        return std::string(reinterpret_cast<const char*>(data_ + start), at_ - start);
    }
    // The rest of the line (a solid's name), which it moves past.
    std::string restOfLine() {
        const size_t start = at_;
        while (at_ < size_ && data_[at_] != '\n' && data_[at_] != '\r') ++at_;
        return std::string(reinterpret_cast<const char*>(data_ + start), at_ - start);
    }
    bool atEnd() {
        skipSpace();
        return at_ == size_;
    }
    std::string where() const { return "STL line " + std::to_string(line_); }

  private:
    static bool space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace() {
        for (; at_ < size_ && space(data_[at_]); ++at_) {
            // "\r\n" is one line end, and so is a "\r" alone.
            const uint8_t c = data_[at_];
            if (c == '\r' || (c == '\n' && (at_ == 0 || data_[at_ - 1] != '\r'))) ++line_;
        }
    }
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint64_t line_ = 1;
};

// assimp's STL reader leaks what it has made of a broken file (a mesh and a
// node each time) and reports it in its own words, so a file reaches it
// only when it is whole. Binary: 84 bytes and 50 a facet, exactly (how the
// reader tells the forms apart). ASCII: text that starts with "solid", and
// solids of facets, each a normal and a loop of three vertices, in the
// words and lines the format defines (lower case, as the reader has them),
// every coordinate a number. The facets within the limits: three vertices each.
std::string checkStl(const uint8_t* data, size_t size, const ModelLimits& limits) {
    // The reader gives each facet three vertices of its own.
    auto limited = [&](uint64_t facets) { return countsFault(3 * facets, facets, limits); };
    const bool text = std::all_of(data, data + size, [](uint8_t c) {
        return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
    });
    if (!text || size < 5 || std::memcmp(data, "solid", 5) != 0 ||
        (size > 5 && data[5] != ' ' && data[5] != '\t' && data[5] != '\r' && data[5] != '\n')) {
        if (text) return "not an STL file: text that does not start with \"solid\"";
        if (size < STL_HEADER) return "not an STL file";
        const uint64_t facets = uint64_t(data[80]) | uint64_t(data[81]) << 8 |
                                uint64_t(data[82]) << 16 | uint64_t(data[83]) << 24;
        if (STL_HEADER + STL_FACET * facets != size) {
            return "not an STL file: a binary one of " + std::to_string(facets) +
                   (facets == 1 ? " facet" : " facets") + ", as its header says, is " +
                   std::to_string(STL_HEADER + STL_FACET * facets) + " bytes, not " +
                   std::to_string(size);
        }
        // The reader takes the file for text first and drops or converts
        // what the byte-order marks of UTF-8 and big-endian UTF-16 name,
        // which breaks the binary (those of the others it leaves, measured).
        const std::string_view header(reinterpret_cast<const char*>(data), 3);
        for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFE\xFF"}) {
            if (header.starts_with(mark))
                return "not an STL file the reader can read: its header starts with a "
                       "byte-order mark";
        }
        if (facets == 0) return "no triangles";
        return limited(facets);
    }
    StlWords words(data, size);
    uint64_t facets = 0;
    while (!words.atEnd()) {
        if (words.next() != "solid") return words.where() + ": \"solid\" expected";
        // The reader takes the first word for the name and looks for the
        // format's words in the rest of the line, even inside other words.
        const std::string name = words.restOfLine();
        for (const char* word : {"facet", "outer", "vertex", "endloop", "endsolid"}) {
            if (name.find(word) != std::string::npos)
                return words.where() + ": \"" + word + "\" in the name of a solid";
        }
        for (const uint64_t before = facets;;) {
            const std::string word = words.next();
            // The reader makes a mesh of each solid, and refuses one of none.
            if (word == "endsolid" && facets == before)
                return words.where() + ": a solid without facets";
            if (word == "endsolid") break;
            if (word != "facet") {
                return words.where() + ": " +
                       (word.empty() ? "the file ends before \"endsolid\""
                                     : "\"facet\" or \"endsolid\" expected");
            }
            // The reader reads "facet normal", "outer loop" and "vertex" each
            // with its numbers from one line.
            auto expect = [&](const char* want, bool sameLine) -> std::string {
                const std::string got = words.next(sameLine);
                if (got == want) return {};
                return words.where() + ": " +
                       (got.empty() && !sameLine ? std::string("the file ends inside a facet")
                                                 : "\"" + std::string(want) + "\" expected");
            };
            // A normal may be undefined (a degenerate facet's): it is not read.
            auto numbers = [&](bool normal) -> std::string {
                for (int k = 0; k < 3; ++k) {
                    const std::string got = words.next(true);
                    if (!decimalNumber(got) && !(normal && stlNotANumber(got)))
                        return words.where() + ": a coordinate that is not a number";
                }
                return {};
            };
            std::string why = expect("normal", true);
            if (why.empty()) why = numbers(true);
            if (why.empty()) why = expect("outer", false);
            if (why.empty()) why = expect("loop", true);
            for (int v = 0; v < 3 && why.empty(); ++v) {
                why = expect("vertex", false);
                if (why.empty()) why = numbers(false);
            }
            if (why.empty()) why = expect("endloop", false);
            if (why.empty()) why = expect("endfacet", false);
            if (!why.empty()) return why;
            if (std::string over = limited(++facets); !over.empty()) return over;
        }
        words.restOfLine();
    }
    return {};
}

// assimp's reason for refusing a file names the name it was given, not the
// file's, quotes the file's bytes and changes between versions: it is told
// in the words of the other readers here, as far as it can be sorted.
std::string refusalInOurWords(const std::string& reason, const std::string& extension) {
    const struct {
        const char* says;
        const char* meaning;
    } known[] = {
        {"bad_alloc", "the file claims more than the reader may allocate"},
        {"contains no vertices", "no triangles"},
        {"contains no faces", "no triangles"},
        {"is empty", "no triangles"},
        {"is out of range", "face index out of range"},
    };
    for (const auto& k : known) {
        if (reason.find(k.says) != std::string::npos) return k.meaning;
    }
    std::string format = extension;
    for (char& c : format) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return "not a " + format + " file the reader can read";
}

// An importer with the readers of ASSIMP_FORMATS alone. assimp hands a file
// its extension's reader refuses to any reader that takes its content: with
// the others gone, a file cannot reach a reader left out above.
void keepOnlyOurReaders(Assimp::Importer& importer) {
    std::vector<Assimp::BaseImporter*> ours;
    for (const char* format : ASSIMP_FORMATS) {
        if (Assimp::BaseImporter* reader = importer.GetImporter(format)) ours.push_back(reader);
    }
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        if (!reader || std::find(ours.begin(), ours.end(), reader) != ours.end()) continue;
        // Unregistered, a reader is no longer the importer's to delete.
        if (importer.UnregisterLoader(reader) == aiReturn_SUCCESS) delete reader;
    }
}

// The formats above that this assimp reads, in that order.
std::vector<std::string> extensionList() {
    Assimp::Importer importer;
    std::vector<std::string> extensions;
    for (const char* format : ASSIMP_FORMATS) {
        if (importer.IsExtensionSupported(std::string(".") + format)) extensions.push_back(format);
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

// Polygons become fans from their first corner here: assimp's own
// triangulation stops the program on an assertion for some broken PLY
// faces. Points and lines make no triangles.
uint64_t triangleCount(const aiMesh& mesh) {
    uint64_t count = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const unsigned corners = mesh.mFaces[f].mNumIndices;
        count += corners >= 3 ? corners - 2 : 0;
    }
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

namespace {

std::string checkAssimpFile(const uint8_t* data, size_t size, const std::string& extension,
                            ModelLimits limits, std::vector<uint8_t>* asciiPlyAsBinary) {
    // Whatever its name, a file that starts like PLY may reach the PLY reader.
    if (extension == "ply" || (size >= 3 && std::memcmp(data, "ply", 3) == 0)) {
        const std::string why = checkPlyHeader(data, size, limits, asciiPlyAsBinary);
        if (!why.empty()) return why;
    }
    if (extension == "stl") return checkStl(data, size, limits);
    return {};
}

}  // namespace

std::string checkAssimpFile(const uint8_t* data, size_t size, const std::string& extension,
                            ModelLimits limits) {
    return checkAssimpFile(data, size, extension, limits, nullptr);
}

std::string readAssimpMesh(const uint8_t* data, size_t size, const std::string& extension,
                           Mesh& mesh, ModelLimits limits) {
    mesh = {};
    // An ASCII PLY file goes to assimp as binary, its numbers read here.
    std::vector<uint8_t> binary;
    if (const std::string why = checkAssimpFile(data, size, extension, limits, &binary);
        !why.empty())
        return why;
    if (!binary.empty()) {
        data = binary.data();
        size = binary.size();
    }
    Assimp::Importer importer;
    keepOnlyOurReaders(importer);
    // A file of bones alone would otherwise be drawn as a made-up skeleton.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const std::string name = "model." + extension;
    importer.SetIOHandler(new BytesOnly(name, data, size));
    const aiScene* scene;
    {
        const AddressSpaceBudget budget(size);
        scene = importer.ReadFile(name, aiProcess_ValidateDataStructure);
    }
    if (!scene) return refusalInOurWords(importer.GetErrorString(), extension);

    // The file's claims passed the limits before assimp read it (the PLY
    // header, the STL facets); what it made of them is counted before it is
    // copied, so that nothing beyond them is stored.
    uint64_t vertexCount = 0, faceCount = 0;
    std::string fault;
    forEachPlacedMesh(*scene, [&](const aiMesh& m, const Transform&) {
        vertexCount += m.mNumVertices;
        faceCount += triangleCount(m);
        fault = countsFault(vertexCount, faceCount, limits);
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
            if (face.mNumIndices < 3) continue;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= m.mNumVertices) {
                    fault = "face index out of range";
                    return false;
                }
            }
            for (unsigned k = 2; k < face.mNumIndices; ++k) {
                mesh.corners.insert(mesh.corners.end(),
                                    {base + face.mIndices[0], base + face.mIndices[k - 1],
                                     base + face.mIndices[k]});
            }
        }
        return true;
    });
    if (!fault.empty()) mesh = {};
    return fault;
}
