/*
 * Finds two array literals in the text of a JavaScript module and turns them into a model, which
 * three writers then format as OBJ, ASCII PLY and binary PLY text. Coordinates stay strings from
 * the module to the two text formats, so no digit is lost to a float on the way; only the binary
 * writer parses them. A failed read returns an empty model with its problem set, so callers check
 * that before they use a writer.
 */
#include "tests/support/bunny.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#ifndef SPINLAB_TEST_DATA_DIR
#error "SPINLAB_TEST_DATA_DIR comes from the build"
#endif

namespace {

const char* const INSTALL_HINT =
    "; install it with: bash -c 'source tools/deps.sh && install_test_data' "
    "(tools/test.sh does)";

// The arrays after "NAME=": "[[a,b,c],[d,e,f],...]", each inner array's
// items as written.
bool readArrays(const std::string& text, const std::string& name,
                std::vector<std::array<std::string, 3>>& out) {
    // The match is literal, with no space allowed around "=" or between brackets. Rows are
    // appended as they are parsed, so a false result can leave some in out.
    size_t at = text.find(name + "=");
    if (at == std::string::npos) return false;
    at += name.size() + 1;
    if (at >= text.size() || text[at] != '[') return false;
    ++at;
    while (at < text.size() && text[at] == '[') {
        const size_t end = text.find(']', at);
        if (end == std::string::npos) return false;
        const std::string inner = text.substr(at + 1, end - at - 1);
        std::array<std::string, 3> items;
        size_t from = 0;
        for (int k = 0; k < 3; ++k) {
            // The third item takes all that is left. For "1,2,3" the cuts fall at 1, 3 and the
            // size 5; "1,2" fails for want of a second comma, and "1,2,3,4" leaves "3,4", which
            // the comma check below refuses.
            const size_t comma = k < 2 ? inner.find(',', from) : inner.size();
            if (comma == std::string::npos) return false;
            items[k] = inner.substr(from, comma - from);
            if (items[k].empty() || items[k].find(',') != std::string::npos) return false;
            from = comma + 1;
        }
        out.push_back(items);
        at = end + 1;
        if (at < text.size() && text[at] == ',') ++at;
    }
    // Only the outer closing bracket counts as success, so text cut off between rows is refused.
    // An empty outer array passes with no rows.
    return at < text.size() && text[at] == ']';
}

}  // namespace

Bunny readBunny(const std::string& dataDir) {
    Bunny bunny;
    const std::string path = (dataDir.empty() ? std::string(SPINLAB_TEST_DATA_DIR) : dataDir) +
                             "/node_modules/bunny/index.js";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        bunny.problem = "the npm package bunny is not installed (no " + path + ")" + INSTALL_HINT;
        return bunny;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::array<std::string, 3>> cells;
    if (!readArrays(text, "exports.positions", bunny.positions) ||
        !readArrays(text, "exports.cells", cells)) {
        // Drops the rows gathered before the failure, so a problem never comes with half a model.
        bunny = {};
        bunny.problem =
            path + " does not hold the positions and cells of the bunny package" + INSTALL_HINT;
        return bunny;
    }
    for (const auto& cell : cells) {
        std::array<uint32_t, 3> c;
        for (int k = 0; k < 3; ++k) c[k] = uint32_t(std::strtoul(cell[k].c_str(), nullptr, 10));
        bunny.cells.push_back(c);
    }
    return bunny;
}

std::string bunnyObj(const Bunny& bunny) {
    std::string text = "# the npm package bunny\n";
    for (const auto& p : bunny.positions) text += "v " + p[0] + " " + p[1] + " " + p[2] + "\n";
    for (const auto& c : bunny.cells) {
        // OBJ counts vertices from 1, so the cell 0, 1, 2 becomes "f 1 2 3".
        text += "f " + std::to_string(c[0] + 1) + " " + std::to_string(c[1] + 1) + " " +
                std::to_string(c[2] + 1) + "\n";
    }
    return text;
}

std::string bunnyPly(const Bunny& bunny) {
    std::string text = "ply\nformat ascii 1.0\ncomment the npm package bunny\nelement vertex " +
                       std::to_string(bunny.positions.size()) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(bunny.cells.size()) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    // Row counts must match the header's, since PLY readers find where the faces start by counting
    // vertices.
    for (const auto& p : bunny.positions) text += p[0] + " " + p[1] + " " + p[2] + "\n";
    for (const auto& c : bunny.cells) {
        text += "3 " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                std::to_string(c[2]) + "\n";
    }
    return text;
}

std::string bunnyBinaryPly(const Bunny& bunny) {
    std::string text =
        "ply\nformat binary_little_endian 1.0\ncomment the npm package bunny\n"
        "element vertex " +
        std::to_string(bunny.positions.size()) +
        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
        std::to_string(bunny.cells.size()) +
        "\nproperty list uchar int vertex_indices\nend_header\n";
    // Appends by length, so zero bytes survive. They go out in the host's byte order, which must
    // be little-endian to match the header.
    auto bytes = [&text](const void* data, size_t size) {
        text.append(static_cast<const char*>(data), size);
    };
    for (const auto& p : bunny.positions) {
        for (const std::string& number : p) {
            const float f = std::strtof(number.c_str(), nullptr);
            bytes(&f, sizeof f);
        }
    }
    for (const auto& c : bunny.cells) {
        // The list length is a single uchar, as the header declares, so a face takes 1 + 3 * 4 =
        // 13 bytes with no padding.
        const uint8_t three = 3;
        bytes(&three, 1);
        for (const uint32_t index : c) {
            const int32_t i = int32_t(index);
            bytes(&i, sizeof i);
        }
    }
    return text;
}
