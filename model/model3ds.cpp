#include "model/model.h"
void loadModel3ds() { loadModel3dsFrom(EmbeddedModel3ds, EmbeddedModel3dsSize); }
void loadModel3dsFrom(const uint8_t*, size_t) {
    renderState.vertexCount = 0;
    renderState.faceCount = 0;
    ModelFaces[0] = ModelFaces[1] = FACE_TERMINATOR;
}
ModelCheck validateModel3ds(const uint8_t*, size_t) { return {false, "not implemented", 0}; }
