// spinlab-bunny-files DIR: writes DIR/bunny.obj, DIR/bunny.ply and
// DIR/bunny-binary.ply from the npm package bunny, for the tests that hand
// the same model to several builds of the render tool (ARM64 under qemu,
// node, Windows under Wine) and that export it with assimp.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/bunny.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spinlab-bunny-files DIR\n");
        return 2;
    }
    const Bunny bunny = readBunny();
    if (!bunny.problem.empty()) {
        std::fprintf(stderr, "spinlab-bunny-files: %s\n", bunny.problem.c_str());
        return 1;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        std::string text;
    } files[] = {{"bunny.obj", bunnyObj(bunny)},
                 {"bunny.ply", bunnyPly(bunny)},
                 {"bunny-binary.ply", bunnyBinaryPly(bunny)}};
    for (const auto& file : files) {
        const std::string path = dir + "/" + file.name;
        std::ofstream out(path, std::ios::binary);
        out << file.text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "spinlab-bunny-files: %s: cannot write it\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
