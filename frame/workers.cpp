// The worker pool. A generation counter publishes each job; each item's
// claim word says which generation it is open for and whether it has been
// claimed, so that a claim succeeds only for the job it was meant for; a
// count of finished items tells the caller when the job is done. Each of
// these lives on a cache line of its own: the idle workers spin on the
// generation, and a claim or a finished item must not take that line away
// from them, or another item's claim from its claimer.
#include "frame/workers.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/clock.h"
#include "frame/frame_hooks.h"
#include "isa/simd.h"

#if defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten/threading.h>
#endif

namespace {

// How long a worker spins for the next job before it sleeps: long enough
// for the next job of a frame and for frames drawn back to back, short
// enough that a program that waits between frames does not keep a core busy.
constexpr int64_t SPIN_NANOSECONDS = 200'000;

// POSIX threads rather than std::thread: a refused thread is an error code
// here on every target, where std::thread would throw, and the WebAssembly
// build has no exceptions.
pthread_t Workers[MAX_FRAME_THREADS];
int ThreadCount = 1;

// A value alone on its cache line.
template <class T>
struct alignas(64) OwnLine {
    T value;
};

OwnLine<std::atomic<uint32_t>> Generation{0};
OwnLine<std::atomic<bool>> Stopping{false};
// The job of the current generation, written by the caller before it
// publishes the generation and only read while the job runs. A worker that
// read an older generation may read these while the caller writes the next
// job's: it then finds every item open for another generation, and claims
// nothing.
struct JobSlot {
    std::atomic<WorkerJob> function;
    std::atomic<void*> context;
    std::atomic<int> items;
};
OwnLine<JobSlot> Job;
// Item i's claim: 2g while open in generation g's job, 2g + 1 once claimed.
// An item of a finished job is claimed, and an item past its count was
// opened by an older job, so no worker of an older generation can claim an
// item of the running job.
OwnLine<std::atomic<uint32_t>> Claims[MAX_JOB_ITEMS];
OwnLine<std::atomic<int>> ItemsDone{0};
// Set by restWorkers until the next job: idle workers sleep instead of
// spinning. A worker that reads it late only spins or sleeps a little
// longer; the sleep itself is safe whenever it starts.
OwnLine<std::atomic<bool>> Resting{false};
// The threads the jobs run on, the caller included. A worker from this
// index on parks where no job's wake-up reaches it (parkWhileUnused), so a
// frame on fewer threads costs what a pool of that many would.
OwnLine<std::atomic<uint32_t>> InUse{1};
// Threads the tests let the pool start (negative: no limit).
int ThreadLimitForTests = -1;

// Sleeps while the generation is `seen`, and wakes every sleeper. Not
// std::atomic's wait: the WebAssembly C++ library's polls with growing
// sleeps, which cost a page milliseconds a frame, and GCC 12's on Windows
// can miss a wake-up and sleep for good. The browser's futex, elsewhere a
// condition variable: a sleeper tests the generation under the lock, and the
// waker takes the lock after the generation has moved on, so a sleeper is
// either woken or sees the new generation.
#if defined(__EMSCRIPTEN_PTHREADS__)
void sleepWhileGeneration(uint32_t seen) {
    static_assert(sizeof(Generation.value) == sizeof(uint32_t));
    emscripten_futex_wait(&Generation.value, seen, INFINITY);
}
void wakeAll() {
    emscripten_futex_wake(&Generation.value, MAX_FRAME_THREADS);
}
void parkWhileUnused(int thread) {
    static_assert(sizeof(InUse.value) == sizeof(uint32_t));
    for (uint32_t inUse; static_cast<uint32_t>(thread) >= (inUse = InUse.value.load());)
        emscripten_futex_wait(&InUse.value, inUse, INFINITY);
}
void setInUse(int threads) {
    InUse.value.store(static_cast<uint32_t>(threads));
    emscripten_futex_wake(&InUse.value, MAX_FRAME_THREADS);
}
#else
pthread_mutex_t SleepLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Wakeup = PTHREAD_COND_INITIALIZER;
void sleepWhileGeneration(uint32_t seen) {
    pthread_mutex_lock(&SleepLock);
    while (Generation.value.load(std::memory_order_acquire) == seen) {
        pthread_cond_wait(&Wakeup, &SleepLock);
    }
    pthread_mutex_unlock(&SleepLock);
}
void wakeAll() {
    pthread_mutex_lock(&SleepLock);
    pthread_cond_broadcast(&Wakeup);
    pthread_mutex_unlock(&SleepLock);
}
// The same handshake on a wait of its own, which wakeAll does not signal.
pthread_cond_t Unparked = PTHREAD_COND_INITIALIZER;
void parkWhileUnused(int thread) {
    pthread_mutex_lock(&SleepLock);
    while (static_cast<uint32_t>(thread) >= InUse.value.load()) {
        pthread_cond_wait(&Unparked, &SleepLock);
    }
    pthread_mutex_unlock(&SleepLock);
}
void setInUse(int threads) {
    pthread_mutex_lock(&SleepLock);
    InUse.value.store(static_cast<uint32_t>(threads));
    pthread_cond_broadcast(&Unparked);
    pthread_mutex_unlock(&SleepLock);
}
#endif

// The next generation after `seen`: spin a while, then sleep on it; a
// worker out of use parks instead.
uint32_t awaitGeneration(uint32_t seen, int thread) {
    const int64_t spinUntil = nowNanoseconds() + SPIN_NANOSECONDS;
    for (int spins = 1;; ++spins) {
        const uint32_t now = Generation.value.load(std::memory_order_acquire);
        if (now != seen) return now;
        spinPause();
        if (spins % 64 != 0) continue;
        if (static_cast<uint32_t>(thread) >= InUse.value.load(std::memory_order_relaxed)) {
            parkWhileUnused(thread);
        } else if (Resting.value.load(std::memory_order_relaxed) || nowNanoseconds() > spinUntil) {
            sleepWhileGeneration(seen);
        }
    }
}

// Claims item `item` for generation g; false when it is not open for g.
bool claim(int item, uint32_t generation) {
    uint32_t open = 2 * generation;
    return Claims[item].value.load(std::memory_order_relaxed) == open &&
           Claims[item].value.compare_exchange_strong(open, open + 1);
}

// Claims and runs items of generation g's job until none is left: item
// `thread` first, then the others from the lowest.
void runItems(uint32_t generation, int thread) {
    const WorkerJob job = Job.value.function.load();
    void* const context = Job.value.context.load();
    const int items = Job.value.items.load();
    const auto run = [&](int item) {
        job(context, item);
        ItemsDone.value.fetch_add(1, std::memory_order_release);
    };
    if (thread < items && claim(thread, generation)) run(thread);
    for (int item = 0; item < items; ++item) {
        if (claim(item, generation)) run(item);
    }
}

void* workerMain(void* thread) {
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(thread));
    uint32_t seen = 0;
    for (;;) {
        seen = awaitGeneration(seen, index);
        if (Stopping.value.load(std::memory_order_acquire)) return nullptr;
        // A worker put out of use while it slept leaves the job to the
        // threads in use.
        if (static_cast<uint32_t>(index) < InUse.value.load(std::memory_order_relaxed))
            runItems(seen, index);
    }
}

}  // namespace

void stopWorkers() {
    if (ThreadCount == 1) return;
    // The parked workers too must hear the stop.
    setInUse(ThreadCount);
    Stopping.value.store(true, std::memory_order_release);
    Generation.value.fetch_add(1, std::memory_order_release);
    wakeAll();
    for (int t = 1; t < ThreadCount; ++t) pthread_join(Workers[t], nullptr);
    ThreadCount = 1;
    InUse.value.store(1, std::memory_order_relaxed);
    Stopping.value.store(false, std::memory_order_relaxed);
    Generation.value.store(0, std::memory_order_relaxed);
    // Every item claimed: none is open for a generation still to come.
    for (auto& item : Claims) item.value.store(1, std::memory_order_relaxed);
}

int startWorkers(int threads) {
    stopWorkers();
    threads = threads < 1 ? 1 : threads > MAX_FRAME_THREADS ? MAX_FRAME_THREADS : threads;
    // A thread still running when the process ends would end it abnormally:
    // the workers are joined at exit, before static objects are destroyed.
    static const bool joinedAtExit = std::atexit(stopWorkers) == 0;
    (void)joinedAtExit;
    // Every worker in use from its start.
    InUse.value.store(static_cast<uint32_t>(threads), std::memory_order_relaxed);
    for (int t = 1; t < threads; ++t) {
        const int error = ThreadLimitForTests >= 0 && t >= ThreadLimitForTests
                              ? EAGAIN
                              : pthread_create(&Workers[t], nullptr, workerMain,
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

void restWorkers() {
    Resting.value.store(true, std::memory_order_relaxed);
}

int workerCount() {
    return ThreadCount;
}

int useWorkers(int threads) {
    threads = threads < 1 ? 1 : threads > ThreadCount ? ThreadCount : threads;
    if (static_cast<uint32_t>(threads) != InUse.value.load(std::memory_order_relaxed))
        setInUse(threads);
    return threads;
}

int workersInUse() {
    return static_cast<int>(InUse.value.load(std::memory_order_relaxed));
}

void limitStartedThreadsForTests(int threads) {
    ThreadLimitForTests = threads;
}

void runOnWorkers(WorkerJob job, void* context, int items) {
    if (InUse.value.load(std::memory_order_relaxed) == 1) {
        for (int item = 0; item < items; ++item) job(context, item);
        return;
    }
    // The previous job is done: every item of it has been claimed and has
    // run. The new job's items are opened, the job is written, and then its
    // generation is published.
    const uint32_t generation = Generation.value.load(std::memory_order_relaxed) + 1;
    for (int item = 0; item < items; ++item) {
        Claims[item].value.store(2 * generation, std::memory_order_relaxed);
    }
    ItemsDone.value.store(0, std::memory_order_relaxed);
    Resting.value.store(false, std::memory_order_relaxed);
    Job.value.function.store(job, std::memory_order_relaxed);
    Job.value.context.store(context, std::memory_order_relaxed);
    Job.value.items.store(items, std::memory_order_relaxed);
    Generation.value.store(generation, std::memory_order_release);
    wakeAll();
    runItems(generation, 0);
    while (ItemsDone.value.load(std::memory_order_acquire) != items) spinPause();
}
