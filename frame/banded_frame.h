// The frame drawn in runs of rows and band groups (frame/banded_frame.cpp):
// below renderFrame, above the frame's values and faces (frame_internal.h)
// and the pool (workers.h). Private to frame/ and its tests.
#pragma once

#include <cstdint>

// Sizes every array of the frame for the model's counts, where they have
// changed: the values (sizeValueArrays), the bins for its faces, and the
// set-ups each started thread keeps from one band group to the next. At
// start-up or when a model is loaded, never inside a frame.
void sizeFrameArrays();
// The set-ups each of `threads` threads keeps (setFrameThreads, when the
// threads start).
void sizeGroupCarries(int threads);
// Rows per band from now on, 1..MAX_PICTURE_SIDE (setFrameBandRows).
void setBandRows(int rows);
// Whether the one-thread frame of a width x height picture is drawn in band
// groups (renderBandedFrame on one thread), where that is faster than whole.
bool oneThreadDrawsInGroups(int32_t width, int32_t height);
// renderFrame on the worker threads in use: each thread draws a run of
// whole bands of rows, its faces in file order, set up by the thread
// itself; the runs are balanced from the last frame's drawing times.
void renderBandedFrame();
