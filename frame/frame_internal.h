// The frame driver's per-frame and per-face steps, visible to the tests.
#pragma once

#include <cstdint>

#include "state/state.h"

// Everything a face hands to the rasterizer of one mode; only the fields the
// mode needs are filled.
struct FaceInputs {
    ScreenPoint points[3];
    int16_t screenX[3], screenY[3], screenZ[3];
    uint32_t faceColor;                // mode 0
    MapCoord normal[3];                // modes 2, 3, 6, 7
    MapCoord sphere[3];                // modes 3 to 7
    GouraudVertex gouraud[3];          // modes 1, 5, 8 and any unlisted mode
    LineVertex lineFirst, lineSecond;  // mode 8: corner 1, then corner 0
};

// A corner projected with the frame's zoom.
struct ScreenVertex {
    int16_t screenX, screenY, screenZ;
    ScreenPoint point;
};
ScreenVertex projectVertex(const Vec3& turned, float zoom);
// Lighting-map coordinates of a turned normal.
MapCoord normalCoords(const Vec3& turnedNormal);
// The vertex colours read from the light-sphere map, with the depth.
GouraudVertex gouraudVertex(MapCoord normal, int16_t screenZ);
LineVertex lineVertex(const ScreenVertex& screen, const GouraudVertex& colours);
// Modes 1, 5, 8 and every unlisted value read vertex colours.
inline bool modeUsesColours(RenderMode mode) {
    return mode == 1 || mode == 5 || mode >= 8;
}

// Colour 0 and DEPTH_CLEAR everywhere.
void clearBuffers();
// Fills RotatedVertices and RotatedNormals for the given frame counter.
void turnModel(uint32_t frameCounter);
// Projects face f's corners with the zoom and derives what `mode` needs.
void prepareFace(int face, RenderMode mode, float zoom, FaceInputs& out);
// Calls the mode's rasterizer with the face's values.
void drawFace(RenderMode mode, const FaceInputs& in);
