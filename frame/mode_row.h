// A mode's row in the mode table (frame/modes.cpp): what it is, which of
// the frame's per-face values it needs, and its rasterizer's two calls. The
// frame driver, the tests and the benchmark read modes through this row.
#pragma once

#include "frame/modes.h"
#include "raster/raster.h"
#include "state/state.h"

// The values a mode's rasterizer takes besides the screen points and depths,
// by name: a row sets the ones it needs ({.normalCoords = true}) and the
// others stay false. The per-vertex pass makes, and the per-face gather
// copies, only what the row asks for. A new input is a field here, its value
// in FaceInputs and its step in the gather (frame/frame.cpp).
struct ModeNeeds {
    bool faceColor = false;     // one sphere-map colour per face, from its mean normal
    bool normalCoords = false;  // lighting-map coordinates of the turned normals
    bool sphereCoords = false;  // the vertices' stored sphere coordinates
    bool vertexColors = false;  // sphere-map colours at the normal coordinates
    bool lineEnds = false;      // corner 1, then corner 0, as line endpoints
};

// Everything a face hands to the rasterizer of its mode; only the fields the
// mode needs are filled.
struct FaceInputs {
    int32_t pictureWidth, pictureHeight;  // the same for every face of a frame
    ScreenPoint points[3];
    int16_t screenZ[3];
    uint32_t faceColor;
    MapCoord normalCoords[3];
    MapCoord sphereCoords[3];
    GouraudVertex gouraud[3];
    LineVertex lineFirst, lineSecond;
};

// A mode's row: what it is, what it needs, and its rasterizer: the set-up
// of one face from its values and the maps, and the rows of a set-up face.
struct ModeRow {
    ModeDescription description;
    ModeNeeds needs;
    bool (*setUp)(const FaceInputs& in, const RasterMaps& maps, FaceSetup& face);
    FaceRows drawRows;
};
// The row of `mode`; every value past the table gets MODE_GOURAUD's.
const ModeRow& modeRow(RenderMode mode);
inline const ModeNeeds& modeNeeds(RenderMode mode) {
    return modeRow(mode).needs;
}
// One face whole into the target, through its mode's row.
inline void drawFace(const ModeRow& row, const FaceInputs& in, const RasterMaps& maps,
                     const RenderTarget& target) {
    drawWholeFace([&](FaceSetup& face) { return row.setUp(in, maps, face); }, row.drawRows, target);
}
