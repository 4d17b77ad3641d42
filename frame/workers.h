// The frame driver's pool of worker threads: started once, with the number
// of threads chosen at start-up, and handed one job at a time, which every
// thread (the caller included) runs with its own index. Between jobs the
// workers spin briefly, for the next phase of the same frame, then sleep
// until the next job wakes them.
#pragma once

#include <cstdint>

#include "frame/frame.h"  // MAX_FRAME_THREADS

// A job: job(context, thread, threads) runs once on each thread 0..threads-1;
// thread 0 is the caller.
using WorkerJob = void (*)(void* context, int thread, int threads);

// Starts threads - 1 workers beside the caller (threads is clamped to
// 1..MAX_FRAME_THREADS). When the system refuses a thread, the workers
// started so far are stopped, one line goes to standard error, and the pool
// stays at one thread. Returns the thread count in use. A second call stops
// the pool first.
int startWorkers(int threads);
// Joins the workers; the pool is back to one thread.
void stopWorkers();
int workerCount();

// Runs the job on every thread and returns when all have finished it; the
// caller's memory writes before the call are seen by every thread, and every
// thread's writes are seen by the caller after it.
void runOnWorkers(WorkerJob job, void* context);

// How long, in nanoseconds, the workers took to start the last job, from
// the call to the last one's start: the cost of waking them.
int64_t lastWakeNanoseconds();
