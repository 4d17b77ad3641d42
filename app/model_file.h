// A model file from outside, as every shell reads it: the render tool's and
// the viewer's --model, a file dropped on the viewer, a file the page opens.
// The format is chosen, the file checked by its reader, and only a good file
// replaces the model that is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ModelFormat {
    Model3ds,  // the project's own reader and validator
    Obj,       // tinyobjloader
    Gltf,      // tinygltf: glTF 2.0, .gltf and .glb
    Assimp,    // assimp's readers, in the builds that link them
    Unread,    // a format this build does not read, or none it knows
};

// The extensions of the formats this build reads, lower case, without the dot.
std::vector<std::string> modelExtensionsRead();

// The extension a file is read as: "3ds" for a file that starts with a 3DS
// main chunk's id (0x4D4D), "glb" for one that starts with "glTF", otherwise
// its name's, lower case; a name without
// one (and standard input, "-") goes by the content: "ply" for a PLY
// header, "glb" for a binary glTF header, "stl" for a binary STL file's size
// or text that starts with "solid", "gltf" for JSON, "obj" for text whose
// first statement is OBJ's; empty for none.
std::string modelExtension(const std::string& name, const uint8_t* data, size_t size);
// The reader of that extension in this build.
ModelFormat chooseModelFormat(const std::string& name, const uint8_t* data, size_t size);

// What this build reads and how it tells, for --help: lines of text, each
// ending in a new line.
std::string modelFormatsHelp();

// "1 GiB (1073741824 bytes)": the largest model file the shells read
// (MAX_MODEL_BYTES).
std::string modelFileLimitText();
// Why a file of that size is not read: "file too large: N bytes, the limit
// is 1 GiB (1073741824 bytes)"; a size of 0 for a stream past the limit.
std::string modelFileTooLargeText(uint64_t size);

// The bytes of a file, or of standard input for "-", at most
// MAX_MODEL_BYTES. On failure the line that follows "PROGRAM: " (the name,
// then why) and the bytes are empty.
std::string readModelFile(const std::string& path, std::vector<uint8_t>& bytes);

// Checks the bytes as their format and, when they pass, puts the model in the
// mesh arrays (fitted to the picture when fit is true: fitRadius of the
// picture's size, model/mesh.h) and builds the scene; the bytes are
// released. A file that fails leaves everything as it was and returns why:
// "WHAT at offset N" for 3DS, the reader's reason otherwise, "model has no
// extent" when a model to fit is a single point, what the file is and what
// the build reads for a format it does not read. A glTF file's buffers in
// other files are read from the folder of the name alone, and with the file
// within MAX_MODEL_BYTES; standard input ("-") and a model without a folder
// (hasFolder false: the page) read none.
std::string openModelBytes(const std::string& name, std::vector<uint8_t>& bytes, bool fit,
                           bool hasFolder = true);
// After the picture's size has changed, between frames: a fitted model is
// fitted again from the model as read when the new shape takes another
// radius (only pictures higher than wide do), its normals and sphere
// coordinates made again; the lights and maps stay.
void fitModelToPicture();
