// Render state, constants and the global buffers every subsystem works on.
// The maps are static arrays; the picture's buffers and the model's arrays
// are allocated at start-up and again, the old ones freed, only when the
// picture size changes or a model is loaded (never inside a frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Vec3 {
    float x, y, z;
};

// The render mode, 0 to MODE_COUNT - 1: the mode table (frame/modes.h)
// numbers and names them.
using RenderMode = uint8_t;

struct RenderState {
    uint32_t frameCounter;  // kept in 0..255 by the main loop
    RenderMode renderMode;  // 0..MODE_COUNT - 1
    float zoom;
    uint32_t vertexCount;
    uint32_t faceCount;
};

// The design's picture, and the size every program starts with.
constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 450;
constexpr int PIXEL_COUNT = SCREEN_WIDTH * SCREEN_HEIGHT;
// The sizes a picture may have, in pixels on each side.
constexpr int MIN_PICTURE_SIDE = 16;
constexpr int MAX_PICTURE_SIDE = 8192;
constexpr float INITIAL_ZOOM = 3.0f;
constexpr int32_t DEPTH_CLEAR = 0x13880000;  // 5000.0 in 16.16, 1,280,000.0 in 24.8
constexpr int MAP_SIZE = 512;
constexpr int MAP_TEXELS = MAP_SIZE * MAP_SIZE;
constexpr uint32_t MAP_INDEX_MASK = MAP_TEXELS - 1;  // 0x3FFFF
// The frame counter runs 0..TURN_FRAMES - 1: one turn of the model.
constexpr int TURN_FRAMES = 256;

// The most vertices and faces a model may have, in all its objects together.
constexpr uint32_t MAX_MODEL_VERTICES = 1u << 24;
constexpr uint32_t MAX_MODEL_FACES = 1u << 24;
// The word after the last face's three vertex indices.
constexpr uint32_t FACE_TERMINATOR = 0xFFFFFFFFu;

// A 16-bit coordinate pair: (sphereU, sphereV) or (normalU, normalV).
struct MapCoord {
    uint16_t u, v;
};

struct GouraudVertex {
    uint16_t blue, green, red;
    int16_t screenZ;
};

struct LineVertex {
    int16_t screenX, screenY, screenZ, red, green, blue;
};

// A projected corner: screenX in the upper 16 bits, screenY in the lower 16.
using ScreenPoint = uint32_t;
constexpr int POINT_X_SHIFT = 16;
constexpr uint32_t POINT_Y_MASK = 0xFFFF;
constexpr ScreenPoint packScreenPoint(int16_t screenX, int16_t screenY) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(screenX)) << POINT_X_SHIFT) |
           static_cast<uint16_t>(screenY);
}
constexpr int16_t pointX(ScreenPoint p) {
    return static_cast<int16_t>(p >> POINT_X_SHIFT);
}
constexpr int16_t pointY(ScreenPoint p) {
    return static_cast<int16_t>(p & POINT_Y_MASK);
}

extern RenderState renderState;

// The picture the frames are drawn into: its size, and its pitch, the
// pixels from the start of one row to the start of the next (the width).
struct PictureSize {
    int32_t width, height, pitch;
};
extern PictureSize Picture;
// The picture's buffers, rows top to bottom, on a cache-line boundary:
// width x height pixels, SCREEN_WIDTH x SCREEN_HEIGHT until setPictureSize
// changes them.
extern uint32_t* ColorBuffer;
extern int32_t* DepthBuffer;
// The pixels of the picture's buffers, and the bytes of each buffer.
inline size_t picturePixels() {
    return size_t(Picture.pitch) * size_t(Picture.height);
}
inline size_t pictureBytes() {
    return picturePixels() * sizeof(uint32_t);
}
// Sizes the buffers for a width x height picture (each MIN_PICTURE_SIDE to
// MAX_PICTURE_SIDE), zeroed; false, with the old picture kept, when
// the size is outside that range or the memory is refused. Never called
// inside a frame.
bool setPictureSize(int32_t width, int32_t height);
alignas(16) extern uint32_t LightSphereMap[MAP_TEXELS];
alignas(16) extern uint32_t LightSpotMap[MAP_TEXELS];
alignas(16) extern uint32_t StripeTexture[MAP_TEXELS];
alignas(16) extern uint8_t BumpMap[MAP_TEXELS];
// The model's arrays, sized when a model is loaded (sizeMeshArrays) and
// never inside a frame.
extern std::vector<Vec3> ModelVertices;
// Three vertex indices per face; the terminator word follows the last face.
extern std::vector<uint32_t> ModelFaces;
extern std::vector<Vec3> FaceNormals;
extern std::vector<Vec3> VertexNormals;
extern std::vector<Vec3> RotatedVertices;
extern std::vector<Vec3> RotatedNormals;
extern std::vector<MapCoord> SphereCoords;
// Sizes every mesh array for a model of the given counts (at most
// MAX_MODEL_VERTICES and MAX_MODEL_FACES) and sets the counts; the face
// array gets its terminator, the others are zeroed.
void sizeMeshArrays(uint32_t vertexCount, uint32_t faceCount);

// Restores the process-start render settings (mode 0, frame 0, zoom 3.0).
void resetRenderSettings();
// What the main loop does after each frame: the next frame counter, wrapping
// after the last frame of the turn.
void advanceFrameCounter();
