// The scanned bunny of the npm package bunny, which tools/deps.sh installs
// (install_test_data) for the tests: its positions and cells, and the same
// model written as OBJ and as PLY, the files the model reader tests read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Bunny {
    // The coordinates as the package writes them, and the triangles'
    // vertex indices from 0.
    std::vector<std::array<std::string, 3>> positions;
    std::vector<std::array<uint32_t, 3>> cells;
    // Why the package could not be read (not installed, not as expected),
    // with how to install it; empty when it was.
    std::string problem;
};

// The package's index.js under the folder deps.sh installs the test data
// into (SPINLAB_TEST_DATA_DIR from CMake, unless dataDir is given).
Bunny readBunny(const std::string& dataDir = "");
// "v X Y Z" per position, "f A B C" per cell (from 1): the package's numbers
// as it writes them.
std::string bunnyObj(const Bunny& bunny);
// An ASCII PLY file of the same numbers.
std::string bunnyPly(const Bunny& bunny);
// A binary (little-endian) PLY file of the same vertices as floats, each the
// nearest to the package's number (strtof), as the OBJ reader gives them.
// assimp copies them exactly, where its parser of decimal numbers (of OBJ and
// ASCII PLY) is off by an ulp in about a fifth of the bunny's vertices: this
// is the file the bunny's exports by assimp are made from.
std::string bunnyBinaryPly(const Bunny& bunny);
