// A model file from outside, as every shell opens it: the render tool's and
// the viewer's --model, a file dropped on the viewer, a file the page opens.
// The file is read into memory here and its bytes read as a model by
// readModel (model/model_read.h); only a good file replaces the model that is
// drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_read.h"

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

// Reads the bytes by readModel and, when they pass, puts the mesh in the
// mesh arrays (fitted to the picture when fit is true: fitRadius of the
// picture's size, model/mesh.h, measured on the mesh read) and builds the
// scene; the bytes are released. A file that fails leaves everything as it
// was and returns why: readModel's reason, or "model has no extent" when a
// model to fit is a single point. A glTF file's buffers in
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
