// The frame's limits and defaults that its public face (frame/frame.h)
// shares with the code below it: in a header of their own, at the bottom of
// the folder, so that the pool and the CPU count need nothing above them.
#pragma once

// The most threads a frame is drawn with: the size of the pool and of every
// per-thread array in frame/.
constexpr int MAX_FRAME_THREADS = 64;
// Rows per band of a frame drawn on several threads, unless setFrameBandRows
// says otherwise (frame/frame.h says why one).
constexpr int DEFAULT_BAND_ROWS = 1;
