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
};

// By the content where it tells (a 3DS file starts with its main chunk's id,
// 0x4D4D, a GLB file with "glTF"), otherwise by the name's extension, in any
// case; a name without one this build reads (and standard input) is read as
// 3DS.
ModelFormat chooseModelFormat(const std::string& name, const uint8_t* data, size_t size);

// What this build reads and how it tells, for --help: lines of text, each
// ending in a new line.
std::string modelFormatsHelp();

// "1 GiB": the largest model file the shells read (MAX_MODEL_BYTES).
std::string modelFileLimitText();

// The bytes of a file, or of standard input for "-", at most
// MAX_MODEL_BYTES. On failure the line that follows "PROGRAM: " (the name,
// then why) and the bytes are empty.
std::string readModelFile(const std::string& path, std::vector<uint8_t>& bytes);

// Checks the bytes as their format and, when they pass, puts the model in the
// mesh arrays (fitted to the picture when fit is true: fitRadius of the
// picture's size, model/mesh.h) and builds the scene; the bytes are
// released. A file that fails leaves everything as it was and returns why:
// "WHAT at offset N" for 3DS, the reader's reason otherwise, "model has no
// extent" when a model to fit is a single point. A glTF file's buffers in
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
