// The frame driver's pool of worker threads: started once, with the number
// of threads chosen at start-up, and handed one job at a time. A job is a
// number of items, each run once by whichever thread claims it first, the
// caller included: thread t claims item t first, so that the same thread
// takes the same share frame after frame, then any item still left, so that
// a worker that is slow to wake finds the items taken and holds nothing up.
// Between jobs the workers spin briefly, for the next job of the same frame,
// then sleep until a job wakes them (at once after restWorkers). Workers
// out of use (useWorkers) sleep until they are used again.
#pragma once

#include <cstdint>

#include "frame/limits.h"

// job(context, item) for each item 0..items-1, each once, on any thread.
using WorkerJob = void (*)(void* context, int item);
// As many items as threads: every thread can own one.
constexpr int MAX_JOB_ITEMS = MAX_FRAME_THREADS;

// Starts threads - 1 workers beside the caller (threads is clamped to
// 1..MAX_FRAME_THREADS). When the system refuses a thread, the workers
// started so far are stopped, one line goes to standard error, and the pool
// stays at one thread. Returns the thread count in use. A second call stops
// the pool first.
int startWorkers(int threads);
// The tests make the system refuse threads through
// limitStartedThreadsForTests (frame/frame_hooks.h).
// Joins the workers; the pool is back to one thread.
void stopWorkers();
int workerCount();
// How many of the pool's threads, the caller included, the next jobs run on
// (clamped to 1..workerCount(); startWorkers uses them all). The others
// sleep where no job wakes them until they are used again; none is started
// or stopped. Called between jobs. Returns the count.
int useWorkers(int threads);
int workersInUse();

// For a shell that waits between frames (for the display, or a timer): the
// next job is far off, so the workers sleep now instead of spinning for it.
// The next job wakes them as always.
void restWorkers();

// Runs the job's items (1..MAX_JOB_ITEMS) on the pool and returns when
// every item has run; the caller's memory writes before the call are seen by
// every item, and every item's writes are seen by the caller after it.
void runOnWorkers(WorkerJob job, void* context, int items);
