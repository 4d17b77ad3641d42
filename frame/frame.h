// Frame pipeline, its public face: the start-up builds, renderFrame, the
// threads it draws on and their rest, and the modes (frame/modes.h: their
// numbers and names). A shell knows the frame through this header alone; the
// tests and the benchmarks reach further through frame/frame_hooks.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/limits.h"
#include "frame/modes.h"
#include "state/state.h"

// Start-up builds in their fixed order: the model, its normals, then the
// lighting subsystem's builds (buildLighting).
void buildScene();
// The same with another 3DS file, which must have passed validateModel3ds.
void buildSceneFrom(const uint8_t* model, size_t size);
// The builds after the model's own: for a model already in the mesh arrays
// (however it was read), its normals, the frame's arrays for it and the
// lighting subsystem's builds.
void buildSceneFromModel();
// After the model's vertices have moved in place (the same counts and
// faces): its normals and sphere coordinates again. The lights, the maps and
// the frame's arrays stay as they are.
void rebuildModelGeometry();
// Clears, turns, projects and hands every face to the mode's rasterizer.
void renderFrame();

// How many threads renderFrame draws with from now on: usableCpus() when
// threads is 0, the one-thread frame when it is 1. The threads are started
// here, once; when the system refuses them, one line goes to standard error
// and frames stay on one thread. Returns the count started, all in use.
int setFrameThreads(int threads);
int frameThreads();
// How many of the started threads the next frames draw on (clamped to
// 1..frameThreads(); 1 is the one-thread frame), for a shell that needs
// fewer: the others sleep until they are used again, and no thread is
// started or stopped. setFrameThreads uses them all. Returns the count.
int useFrameThreads(int threads);
int frameThreadsInUse();
// For a shell that waits between frames (for the display, or a timer): the
// next frame is far off, so the threads sleep now instead of spinning for
// it. The next frame wakes them.
void restFrameThreads();
// False in a build without threads (WebAssembly built without them), where
// frames are drawn on one thread whatever is asked for. At most
// MAX_FRAME_THREADS (frame/limits.h) are started in any build.
bool frameThreadsAvailable();
// The CPUs this process may use: those it may run on (its affinity), no
// more than its control group's CPU quota allows, 1..MAX_FRAME_THREADS; 1 in
// a build without threads. The default thread count.
int usableCpus();
// Runs job(context, item) once for each item 0..items-1 on the threads that draw the frames, the
// caller among them, and returns when all have run: for work between frames that a shell would
// otherwise do on one thread. With as many items as frameThreadsInUse(), each thread takes one; the
// caller's writes before the call are seen by every item, and the items' writes by the caller after
// it. Not while a frame is drawn.
using FrameThreadJob = void (*)(void* context, int item);
void runOnFrameThreads(FrameThreadJob job, void* context, int items);
// Rows per band of a frame drawn on several threads (1..MAX_PICTURE_SIDE; 0
// restores DEFAULT_BAND_ROWS; a band taller than the picture is the
// picture): each thread draws a run of whole bands, so the height is how
// finely the runs can be balanced. The images are the same for every height.
// By default the runs are balanced to the row (DEFAULT_BAND_ROWS, 1). A row
// is as wide as the picture, not whole cache lines at every width, so two
// runs may share a cache line of colour and one of depth where they meet;
// each thread still writes only its own rows' pixels.
void setFrameBandRows(int rows);
