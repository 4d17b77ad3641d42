// The worker pool: a generation counter publishes each job, a countdown
// tells the caller when every worker has finished it.
#include "frame/workers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <pthread.h>

#include "isa/simd.h"

#if defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten/threading.h>
#endif

namespace {

// How long a worker spins for the next job before it sleeps: long enough
// for the next phase of a frame and for frames drawn back to back, short
// enough that a program that waits between frames does not keep a core busy.
constexpr int64_t SPIN_NANOSECONDS = 200'000;

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// POSIX threads rather than std::thread: a refused thread is an error code
// here on every target, where std::thread would throw, and the WebAssembly
// build has no exceptions.
pthread_t Workers[MAX_FRAME_THREADS];
int ThreadCount = 1;

std::atomic<uint32_t> Generation{0};
std::atomic<bool> Stopping{false};
std::atomic<int> Remaining{0};
// Written by the caller before a generation is published, read after it.
WorkerJob CurrentJob;
void* CurrentContext;
int64_t PublishedAt;
std::atomic<int64_t> StartedAt[MAX_FRAME_THREADS];
int64_t LastWake;

// Sleeps while the generation is `seen`, and wakes every sleeper. Not
// std::atomic's wait: the WebAssembly C++ library's polls with growing
// sleeps, which cost a page milliseconds a frame, and GCC 12's on Windows
// can miss a wake-up and sleep for good. The browser's futex, elsewhere a
// condition variable: a sleeper tests the generation under the lock, and the
// waker takes the lock after the generation has moved on, so a sleeper is
// either woken or sees the new generation.
#if defined(__EMSCRIPTEN_PTHREADS__)
void sleepWhileGeneration(uint32_t seen) {
    static_assert(sizeof(Generation) == sizeof(uint32_t));
    emscripten_futex_wait(&Generation, seen, INFINITY);
}
void wakeAll() {
    emscripten_futex_wake(&Generation, MAX_FRAME_THREADS);
}
#else
pthread_mutex_t SleepLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Wakeup = PTHREAD_COND_INITIALIZER;
void sleepWhileGeneration(uint32_t seen) {
    pthread_mutex_lock(&SleepLock);
    while (Generation.load(std::memory_order_acquire) == seen) {
        pthread_cond_wait(&Wakeup, &SleepLock);
    }
    pthread_mutex_unlock(&SleepLock);
}
void wakeAll() {
    pthread_mutex_lock(&SleepLock);
    pthread_cond_broadcast(&Wakeup);
    pthread_mutex_unlock(&SleepLock);
}
#endif

// The next generation after `seen`: spin a while, then sleep on it.
uint32_t awaitGeneration(uint32_t seen) {
    const int64_t spinUntil = nowNanoseconds() + SPIN_NANOSECONDS;
    for (int spins = 1;; ++spins) {
        const uint32_t now = Generation.load(std::memory_order_acquire);
        if (now != seen) return now;
        spinPause();
        if (spins % 64 == 0 && nowNanoseconds() > spinUntil) sleepWhileGeneration(seen);
    }
}

void* workerMain(void* thread);

void workerLoop(int thread) {
    uint32_t seen = 0;
    for (;;) {
        seen = awaitGeneration(seen);
        if (Stopping.load(std::memory_order_acquire)) return;
        StartedAt[thread].store(nowNanoseconds(), std::memory_order_relaxed);
        CurrentJob(CurrentContext, thread, ThreadCount);
        Remaining.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void* workerMain(void* thread) {
    workerLoop(static_cast<int>(reinterpret_cast<intptr_t>(thread)));
    return nullptr;
}

}  // namespace

void stopWorkers() {
    if (ThreadCount == 1) return;
    Stopping.store(true, std::memory_order_release);
    Generation.fetch_add(1, std::memory_order_release);
    wakeAll();
    for (int t = 1; t < ThreadCount; ++t) pthread_join(Workers[t], nullptr);
    ThreadCount = 1;
    Stopping.store(false, std::memory_order_relaxed);
    Generation.store(0, std::memory_order_relaxed);
}

int startWorkers(int threads) {
    stopWorkers();
    threads = threads < 1 ? 1 : threads > MAX_FRAME_THREADS ? MAX_FRAME_THREADS : threads;
    // A thread still running when the process ends would end it abnormally:
    // the workers are joined at exit, before static objects are destroyed.
    static const bool joinedAtExit = std::atexit(stopWorkers) == 0;
    (void)joinedAtExit;
    for (int t = 1; t < threads; ++t) {
        const int error = pthread_create(&Workers[t], nullptr, workerMain,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(t)));
        if (error != 0) {
            // The workers started so far are told to stop and joined.
            ThreadCount = t;
            stopWorkers();
            std::fprintf(stderr, "spinlab: could not start %d threads (%s); drawing on one\n",
                         threads, std::strerror(error));
            return 1;
        }
        ThreadCount = t + 1;
    }
    ThreadCount = threads;
    return threads;
}

int workerCount() {
    return ThreadCount;
}

void runOnWorkers(WorkerJob job, void* context) {
    if (ThreadCount == 1) {
        job(context, 0, 1);
        return;
    }
    CurrentJob = job;
    CurrentContext = context;
    Remaining.store(ThreadCount - 1, std::memory_order_relaxed);
    PublishedAt = nowNanoseconds();
    Generation.fetch_add(1, std::memory_order_release);
    wakeAll();
    job(context, 0, ThreadCount);
    while (Remaining.load(std::memory_order_acquire) != 0) spinPause();
    int64_t last = PublishedAt;
    for (int t = 1; t < ThreadCount; ++t) {
        const int64_t started = StartedAt[t].load(std::memory_order_relaxed);
        if (started > last) last = started;
    }
    LastWake = last - PublishedAt;
}

int64_t lastWakeNanoseconds() {
    return LastWake;
}
