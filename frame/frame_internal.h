// The frame's values and faces (frame/frame.cpp): the turn, the projection,
// the per-vertex values a mode needs, and faces drawn into a target's rows,
// on whichever thread calls. The banded frame (frame/banded_frame.h) and the
// one-thread frame draw with these; private to frame/ and its tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/limits.h"
#include "frame/mode_row.h"
#include "frame/modes.h"
#include "raster/raster.h"
#include "state/state.h"

// The projection's depth offset, added to the scaled turned depth, and the
// scale of a normal component on the lighting maps (n becomes
// round(n * 255 + 255)).
constexpr int16_t DEPTH_OFFSET = 1000;
constexpr int16_t NORMAL_MAP_SCALE = 255;
// The angle step per frame: pi/128 rounded towards zero, as float bits; the
// turn angles (frame/turn_angles.h) are made from it.
constexpr uint32_t ANGLE_STEP_BITS = 0x3CC90FDAu;

// The maps of the scene, which every frame draws with.
RasterMaps sceneMaps();

// renderFrame on one thread: every face whole, in file order.
void renderWholeFrame();

// Colour 0 and DEPTH_CLEAR in the target's rows.
void clearRows(const RenderTarget& target);
// The picture's buffers as a target, every row.
inline RenderTarget pictureTarget() {
    return {ColorBuffer,   DepthBuffer, Picture.width, Picture.height,
            Picture.pitch, 0,           Picture.height};
}
// The same for the whole picture: clearBuffers (frame/frame_hooks.h).
// Fills RotatedVertices and RotatedNormals for the given frame counter.
void turnModel(uint32_t frameCounter);
// The same for vertices first..end-1.
void turnVertices(uint32_t frameCounter, int first, int end);
// Sizes the per-vertex and per-face arrays of the values below for the
// model's counts, when they have changed (true then): at start-up or when a
// model is loaded (sizeFrameArrays), never inside a frame.
bool sizeValueArrays();
// How a turned position becomes a screen point: x and y scaled and moved to
// the picture's centre, z scaled and moved by DEPTH_OFFSET.
struct Projection {
    double scale, centerX, centerY;
};
// The zoom scaled with the picture's height, so that the model takes the
// same share of any picture as of the design's 450 rows, and the picture's
// centre: at 800 x 450 exactly the zoom and (400, 225).
Projection projectionFor(float zoom, int32_t width, int32_t height);
// Projects every turned vertex once, for the picture, with the zoom and
// derives what `mode` needs; a vertex shared by several faces gives each
// the same values.
void prepareVertices(RenderMode mode, float zoom);
// The same in parts: the per-vertex values of vertices first..end-1, and the
// face colours of faces first..end-1 (for the modes that need them).
void prepareVertexRange(RenderMode mode, const Projection& projection, int first, int end);
void prepareFaceColors(int first, int end);
// Each vertex's projected corner, once prepareVertexRange has made it.
extern std::vector<ScreenPoint> VertexPoints;

// A face's rows from its corners: from its highest corner's to its lowest's,
// both included. A triangle writes at most rows y0..y2-1 and a line the rows
// between its two ends, both included, so a face whose corners miss a run
// of rows draws nothing there.
struct FaceRows16 {
    int16_t top, bottom;
};
inline FaceRows16 faceRowsOf(int face) {
    const uint32_t* c = &ModelFaces[3 * size_t(face)];
    const int16_t y0 = pointY(VertexPoints[c[0]]), y1 = pointY(VertexPoints[c[1]]),
                  y2 = pointY(VertexPoints[c[2]]);
    return {std::min(y0, std::min(y1, y2)), std::max(y0, std::max(y1, y2))};
}
// The band groups a face's rows reach this frame, first to last; none where
// first > last.
struct FaceGroups16 {
    uint16_t first, last;
};
// Draws, in file order, every face of the first faceCount that reaches the
// target's rows, once the vertices (and the face colours, where the mode
// needs them) are prepared: the one-thread frame.
void drawFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
               int faceCount);
// A band group's faces, share by share in file order: for each share, the
// entries groupFirst..groupEnd - 1 of its binned faces, and its tall faces
// (binned nowhere: they reach too many groups), merged in by index and drawn
// where they reach the group's rows.
struct GroupFaces {
    int group;                   // the group's number in the frame
    const FaceGroups16* groups;  // every face's groups
    int shares;
    const uint32_t* binned[MAX_FRAME_THREADS];
    uint32_t groupFirst[MAX_FRAME_THREADS], groupEnd[MAX_FRAME_THREADS];
    const uint32_t* tall[MAX_FRAME_THREADS];
    uint32_t tallCount[MAX_FRAME_THREADS];
};
// A run's faces kept set up from one group to the next: those drawn in the
// group above that go on below it, in file order, each with the slot that
// holds its set-up. Every array is the run's own, sized when the threads
// start; slots 0 and 1 are scratch, for a face set up when no slot is free,
// which is then set up again in the next group.
struct CarriedFace {
    uint32_t face;
    int32_t slot;
};
// Each run's on a cache line of its own: the run's thread changes the
// counts face by face.
struct alignas(64) GroupCarry {
    FaceSetup* slots;
    int32_t* free;
    CarriedFace* in;
    CarriedFace* out;
    int32_t slotCount, freeCount, inCount, outCount;
    // A run starts with every slot free and nothing carried.
    void startRun() {
        freeCount = 0;
        for (int32_t slot = slotCount; slot-- > 2;) free[freeCount++] = slot;
        inCount = outCount = 0;
    }
};
// Draws a group's faces into the target's rows (the group's), once their
// vertices, rows and colours are prepared: the faces carried in from the
// group above from their set-ups, the others set up in a free slot; those
// that go on below are carried out, unless the group is the run's last.
void drawGroupFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
                    const GroupFaces& faces, GroupCarry& carry, bool lastOfRun);
// The same for a run drawn as one group, which keeps nothing for the next.
void drawRunFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
                  const GroupFaces& faces);
// Face f's corners, in the face's order, from the prepared vertices, in the
// current picture.
void gatherFace(int face, const ModeNeeds& needs, FaceInputs& out);
