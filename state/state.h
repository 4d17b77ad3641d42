// Render state, constants and the global buffers every subsystem works on.
// Everything here is static, zeroed at process start and never freed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Vec3 {
    float x, y, z;
};

// Mode numbers as stepped by Space. A value past the last mode is drawn as
// MODE_GOURAUD.
using RenderMode = uint8_t;
constexpr RenderMode MODE_FLAT = 0;
constexpr RenderMode MODE_GOURAUD = 1;
constexpr RenderMode MODE_LIGHT_SPOT = 2;        // the light-spot map as a texture
constexpr RenderMode MODE_BUMP = 3;              // bump-mapped lighting
constexpr RenderMode MODE_STRIPES = 4;           // the stripe texture
constexpr RenderMode MODE_STRIPES_GOURAUD = 5;   // stripes times Gouraud colours
constexpr RenderMode MODE_STRIPES_LIGHT = 6;     // stripes times the light-spot map
constexpr RenderMode MODE_STRIPES_BUMP = 7;      // stripes times bump-mapped lighting
constexpr RenderMode MODE_WIREFRAME = 8;

struct RenderState {
    uint32_t frameCounter;  // kept in 0..255 by the main loop
    RenderMode renderMode;  // 0..8
    float zoom;
    uint16_t vertexCount;
    uint16_t faceCount;
};

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 450;
constexpr int PIXEL_COUNT = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr float INITIAL_ZOOM = 3.0f;
constexpr float ZOOM_IN_FACTOR = 1.2f;
constexpr float ZOOM_OUT_FACTOR = 0.8f;
constexpr int16_t CENTER_X = 400;
constexpr int16_t CENTER_Y = 225;
constexpr int16_t DEPTH_OFFSET = 1000;
constexpr uint32_t ANGLE_STEP_BITS = 0x3CC90FDAu;  // pi/128 rounded towards zero
constexpr uint8_t MODE_COUNT = 9;
constexpr int32_t DEPTH_CLEAR = 0x13880000;  // 5000.0 in 16.16, 1,280,000.0 in 24.8
constexpr int16_t NORMAL_MAP_SCALE = 255;
constexpr int MAP_SIZE = 512;
constexpr int32_t MAP_HALF = 256;
constexpr int MAP_TEXELS = MAP_SIZE * MAP_SIZE;
constexpr uint32_t MAP_INDEX_MASK = MAP_TEXELS - 1;  // 0x3FFFF
constexpr int32_t EDGE_STEP_SCALE = 255;

// Each mesh array is a 100000-byte block; these are the entries that fit.
constexpr int MESH_BLOCK_BYTES = 100000;
constexpr int MAX_VERTICES = MESH_BLOCK_BYTES / 12;  // 8333
constexpr int MAX_FACES = MAX_VERTICES;  // FaceNormals sets the limit
constexpr int MAX_SPHERE_COORDS = MESH_BLOCK_BYTES / 4;  // 25000
constexpr uint16_t FACE_TERMINATOR = 0xFFFF;  // both halves of the all-ones word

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

// screenX in the upper 16 bits, screenY in the lower 16 bits.
using ScreenPoint = uint32_t;

extern RenderState renderState;

alignas(16) extern uint32_t ColorBuffer[PIXEL_COUNT];
alignas(16) extern int32_t DepthBuffer[PIXEL_COUNT];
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

// Name of the instruction set the renderer was built for: "sse4.1" or "sse2".
const char* rendererIsaName();
