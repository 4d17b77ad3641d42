// The worker pool. A generation counter publishes each job; the job's
// claimed items (one bit each) and its generation share one word, so that a
// claim succeeds only for the job it was meant for; a count of finished
// items tells the caller when the job is done.
#include "frame/workers.h"

#include <pthread.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "isa/simd.h"

#if defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten/threading.h>
#endif

namespace {

// How long a worker spins for the next job before it sleeps: long enough
// for the next job of a frame and for frames drawn back to back, short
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
// The job of the current generation. A worker that read an older generation
// may read these while the caller writes the next job's: it then finds the
// next item under another generation, and claims nothing. The stores and
// loads are sequentially consistent, so that one who sees the new job's
// values also sees the new generation in NextItem.
std::atomic<WorkerJob> JobFunction;
std::atomic<void*> JobContext;
std::atomic<int> JobItems;
// The generation in the upper 32 bits, one bit per claimed item below.
std::atomic<uint64_t> Claims;
std::atomic<int> ItemsDone;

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

// Claims and runs items of generation g's job until none is left: item
// `thread` first, then the lowest one unclaimed.
void runItems(uint32_t generation, int thread) {
    const WorkerJob job = JobFunction.load();
    void* const context = JobContext.load();
    const int items = JobItems.load();
    const uint32_t all = items == 32 ? ~0u : (1u << items) - 1;
    uint64_t claims = Claims.load();
    for (;;) {
        const uint32_t claimed = uint32_t(claims);
        if (uint32_t(claims >> 32) != generation || claimed == all) return;
        const int item =
            thread < items && !(claimed >> thread & 1) ? thread : std::countr_one(claimed);
        if (!Claims.compare_exchange_weak(claims, claims | uint64_t{1} << item)) continue;
        job(context, item);
        ItemsDone.fetch_add(1, std::memory_order_release);
        claims = Claims.load();
    }
}

void* workerMain(void* thread) {
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(thread));
    uint32_t seen = 0;
    for (;;) {
        seen = awaitGeneration(seen);
        if (Stopping.load(std::memory_order_acquire)) return nullptr;
        runItems(seen, index);
    }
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
    Claims.store(0);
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

void runOnWorkers(WorkerJob job, void* context, int items) {
    if (ThreadCount == 1) {
        for (int item = 0; item < items; ++item) job(context, item);
        return;
    }
    // The previous job is done: no item of it is claimed or running. Its
    // generation's claims end first, then the new job is written and
    // published.
    const uint32_t generation = Generation.load(std::memory_order_relaxed) + 1;
    Claims.store(uint64_t{generation} << 32);
    ItemsDone.store(0, std::memory_order_relaxed);
    JobFunction.store(job);
    JobContext.store(context);
    JobItems.store(items);
    Generation.store(generation, std::memory_order_release);
    wakeAll();
    runItems(generation, 0);
    while (ItemsDone.load(std::memory_order_acquire) != items) spinPause();
}
