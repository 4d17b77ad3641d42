// The frame driver's steps, visible to the tests and the benchmark.
#pragma once

#include <cstdint>

#include "state/state.h"

// What a mode's rasterizer takes besides the screen points and depths. One
// table row per mode drives both the per-vertex pass and the per-face
// gather; every value past the table is drawn as MODE_GOURAUD.
struct ModeNeeds {
    bool faceColour;     // one sphere-map colour per face, from its mean normal
    bool normalCoords;   // lighting-map coordinates of the turned normals
    bool sphereCoords;   // the vertices' stored sphere coordinates
    bool vertexColours;  // sphere-map colours at the normal coordinates
    bool lineEnds;       // corner 1, then corner 0, as line endpoints
};
ModeNeeds modeNeeds(RenderMode mode);

// Everything a face hands to the rasterizer of its mode; only the fields the
// mode needs are filled.
struct FaceInputs {
    ScreenPoint points[3];
    int16_t screenZ[3];
    uint32_t faceColor;
    MapCoord normal[3];
    MapCoord sphere[3];
    GouraudVertex gouraud[3];
    LineVertex lineFirst, lineSecond;
};

// Colour 0 and DEPTH_CLEAR everywhere.
void clearBuffers();
// Fills RotatedVertices and RotatedNormals for the given frame counter.
void turnModel(uint32_t frameCounter);
// Projects every turned vertex once with the zoom and derives what `mode`
// needs; a vertex shared by several faces gives each the same values.
void prepareVertices(RenderMode mode, float zoom);
// Face f's corners, in the face's order, from the prepared vertices.
void gatherFace(int face, const ModeNeeds& needs, FaceInputs& out);
// Calls the mode's rasterizer with the face's values.
void drawFace(RenderMode mode, const FaceInputs& in);
