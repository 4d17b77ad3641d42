// The frame's hooks for the tests and the benchmarks, beside its public face
// (frame/frame.h); no shell uses them. The tests make the frame's own
// choices otherwise and read what the last frame did; the benchmarks time the
// clear, count a frame's pixel writes and read the frame's values, for a
// program that draws the same scene by other means. Each hook is defined
// where its state lives; this header includes nothing of frame/, so that any
// file of the folder may include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state.h"

// --- For the tests ---

// The frame's own choices made otherwise (each 0, or -1, for the frame's
// own): the rows of a band group; the set-ups a run keeps from one group to
// the next; the bins' entries in all, so that faces reach more groups than
// they are binned to; whether the one-thread frame is drawn in groups (1) or
// whole (0).
struct FrameChoicesForTests {
    int groupRows = 0;
    int carriedFaces = -1;
    size_t binEntries = 0;
    int oneThreadGroups = -1;
};
void chooseForTests(const FrameChoicesForTests& choices);
// The tall faces of the last frame drawn in groups (binned nowhere: they
// reach too many groups).
size_t tallFacesLastFrame();
// From now on the frame's threads are refused every thread past the first
// `threads` (the caller counts as one), as a system out of threads would
// refuse them; a negative count lifts the limit.
void limitStartedThreadsForTests(int threads);

// --- For the benchmarks ---

// The clear that starts every frame: colour 0 and DEPTH_CLEAR in the whole
// picture.
void clearBuffers();
// The pixels a frame writes: the frame of `mode`, `zoom` and `frameCounter`
// drawn on this thread one face at a time, in file order, each face's
// changed depth entries counted (a write always lowers the depth, so every
// write is seen). Leaves that frame's image in the buffers.
uint64_t countPixelWrites(RenderMode mode, float zoom, uint32_t frameCounter);
// How a frame turns and projects a model position p: turned about the x
// axis, then about the y axis, by the angle whose cosine and sine these are,
// each component rounded to float; then at column p.x * scale + centerX, row
// p.y * scale + centerY and depth p.z * scale + depthOffset.
struct FrameView {
    float cos, sin;
    double scale, centerX, centerY, depthOffset;
};
FrameView frameViewFor(uint32_t frameCounter, float zoom, int32_t width, int32_t height);
// The values of the frame of `mode`, `frameCounter` and `zoom` in the
// current picture, made on this thread as renderFrame makes them before it
// draws; nothing is drawn. The three below read them until the next frame.
void prepareFrameValues(RenderMode mode, uint32_t frameCounter, float zoom);
// A vertex's screen point in the frame last drawn or prepared.
ScreenPoint frameVertexPoint(uint32_t vertex);
// A vertex's colour (in the modes that colour the vertices: Gouraud and
// wireframe among them) and a face's colour (in the flat mode), as pixels
// with the fourth byte 255.
uint32_t frameVertexColor(uint32_t vertex);
uint32_t frameFaceColor(uint32_t face);
