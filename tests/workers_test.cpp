// The worker pool runs each job once on every thread, and what the threads
// write is there for the caller when the job returns.
#include "frame/workers.h"

#include "frame/frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <vector>

namespace {

// Each thread writes only its own slots, with plain writes.
struct Tally {
    std::vector<int> runs, threads;
    std::atomic<int> total{0};
};

void count(void* context, int thread, int threads) {
    Tally& t = *static_cast<Tally*>(context);
    t.runs[thread] += 1;
    t.threads[thread] = threads;
    t.total.fetch_add(1, std::memory_order_relaxed);
}

TEST(Workers, EveryJobRunsOnceOnEachThreadAndItsWritesReachTheCaller) {
    for (const int threads : {1, 2, 5, 16}) {
        if (threads > 1 && !frameThreadsAvailable()) continue;
        ASSERT_EQ(startWorkers(threads), threads);
        ASSERT_EQ(workerCount(), threads);
        Tally tally;
        tally.runs.assign(threads, 0);
        tally.threads.assign(threads, 0);
        for (int job = 1; job <= 300; ++job) {
            runOnWorkers(count, &tally);
            // plain writes of every thread, read without atomics after the job
            for (int t = 0; t < threads; ++t) {
                ASSERT_EQ(tally.runs[t], job) << threads << " threads";
                ASSERT_EQ(tally.threads[t], threads);
            }
        }
        EXPECT_EQ(tally.total.load(), 300 * threads);
    }
    stopWorkers();
    EXPECT_EQ(workerCount(), 1);
}

// Between frames the workers sleep once they have spun a while; the next
// job must wake every one of them, each time.
TEST(Workers, SleepingWorkersWakeForEveryJob) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    ASSERT_EQ(startWorkers(6), 6);
    Tally tally;
    tally.runs.assign(6, 0);
    tally.threads.assign(6, 0);
    for (int job = 1; job <= 20; ++job) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // well past their spin
        runOnWorkers(count, &tally);
        for (int t = 0; t < 6; ++t) ASSERT_EQ(tally.runs[t], job) << "thread " << t;
    }
    stopWorkers();
}

TEST(Workers, ThreadCountsOutsideTheRangeAreClamped) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    EXPECT_EQ(startWorkers(0), 1);
    EXPECT_EQ(startWorkers(-3), 1);
    EXPECT_EQ(startWorkers(MAX_FRAME_THREADS + 10), MAX_FRAME_THREADS);
    stopWorkers();
}

}  // namespace

namespace {

#if GTEST_HAS_DEATH_TEST
// A process that ends with its workers waiting ends normally: they are
// joined at exit, not left running when static objects are destroyed.
TEST(WorkersDeathTest, AProcessEndsNormallyWithItsWorkersStarted) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            startWorkers(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
