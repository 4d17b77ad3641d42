// Render state, constants and the global buffers every subsystem works on.
// Everything here is static, zeroed at process start and never freed.
#pragma once

#include <cstddef>
#include <cstdint>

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
    uint16_t vertexCount;
    uint16_t faceCount;
};

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 450;
constexpr int PIXEL_COUNT = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr float INITIAL_ZOOM = 3.0f;
constexpr int32_t DEPTH_CLEAR = 0x13880000;  // 5000.0 in 16.16, 1,280,000.0 in 24.8
constexpr int MAP_SIZE = 512;
constexpr int MAP_TEXELS = MAP_SIZE * MAP_SIZE;
constexpr uint32_t MAP_INDEX_MASK = MAP_TEXELS - 1;  // 0x3FFFF
// The frame counter runs 0..TURN_FRAMES - 1: one turn of the model.
constexpr int TURN_FRAMES = 256;

// Each mesh array is a 100000-byte block; these are the entries that fit.
constexpr int MESH_BLOCK_BYTES = 100000;
constexpr int MAX_VERTICES = MESH_BLOCK_BYTES / 12;      // 8333
constexpr int MAX_FACES = MAX_VERTICES;                  // FaceNormals sets the limit
constexpr int MAX_SPHERE_COORDS = MESH_BLOCK_BYTES / 4;  // 25000
constexpr uint16_t FACE_TERMINATOR = 0xFFFF;             // both halves of the all-ones word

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

// On cache-line boundaries: a row is 3200 bytes, 50 whole lines, so no two
// rows (and no two bands of a banded frame) share a line.
alignas(64) extern uint32_t ColorBuffer[PIXEL_COUNT];
alignas(64) extern int32_t DepthBuffer[PIXEL_COUNT];
alignas(16) extern uint32_t LightSphereMap[MAP_TEXELS];
alignas(16) extern uint32_t LightSpotMap[MAP_TEXELS];
alignas(16) extern uint32_t StripeTexture[MAP_TEXELS];
alignas(16) extern uint8_t BumpMap[MAP_TEXELS];
alignas(16) extern Vec3 ModelVertices[MAX_VERTICES];
// Three indices per face; the all-ones terminator word follows the last face.
alignas(16) extern uint16_t ModelFaces[MESH_BLOCK_BYTES / 2];
alignas(16) extern Vec3 FaceNormals[MAX_VERTICES];
alignas(16) extern Vec3 VertexNormals[MAX_VERTICES];
alignas(16) extern Vec3 RotatedVertices[MAX_VERTICES];
alignas(16) extern Vec3 RotatedNormals[MAX_VERTICES];
alignas(16) extern MapCoord SphereCoords[MAX_SPHERE_COORDS];

// Restores the process-start render settings (mode 0, frame 0, zoom 3.0).
void resetRenderSettings();
// What the main loop does after each frame: the next frame counter, wrapping
// after the last frame of the turn.
void advanceFrameCounter();
