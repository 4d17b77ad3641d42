#include "state/state.h"

RenderState renderState = {0, 0, INITIAL_ZOOM, 0, 0};

alignas(64) uint32_t ColorBuffer[PIXEL_COUNT];
alignas(64) int32_t DepthBuffer[PIXEL_COUNT];
alignas(16) uint32_t LightSphereMap[MAP_TEXELS];
alignas(16) uint32_t LightSpotMap[MAP_TEXELS];
alignas(16) uint32_t StripeTexture[MAP_TEXELS];
alignas(16) uint8_t BumpMap[MAP_TEXELS];
alignas(16) Vec3 ModelVertices[MAX_VERTICES];
alignas(16) uint16_t ModelFaces[MESH_BLOCK_BYTES / 2];
alignas(16) Vec3 FaceNormals[MAX_VERTICES];
alignas(16) Vec3 VertexNormals[MAX_VERTICES];
alignas(16) Vec3 RotatedVertices[MAX_VERTICES];
alignas(16) Vec3 RotatedNormals[MAX_VERTICES];
alignas(16) MapCoord SphereCoords[MAX_SPHERE_COORDS];

void resetRenderSettings() {
    renderState.frameCounter = 0;
    renderState.renderMode = 0;
    renderState.zoom = INITIAL_ZOOM;
}

void advanceFrameCounter() {
    renderState.frameCounter = (renderState.frameCounter + 1) % TURN_FRAMES;
}
