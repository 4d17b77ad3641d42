// The worker pool runs each item of a job once, what the items write is
// there for the caller when the job returns, and sleeping workers wake for
// every job.
#include "frame/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "frame/frame_hooks.h"

namespace {

// Each item writes only its own slot, with a plain write.
struct Tally {
    std::vector<int> runs;
    std::atomic<int> total{0};
};

void count(void* context, int item) {
    Tally& t = *static_cast<Tally*>(context);
    t.runs[item] += 1;
    t.total.fetch_add(1, std::memory_order_relaxed);
}

TEST(Workers, EveryItemRunsOnceAndItsWritesReachTheCaller) {
    for (const int threads : {1, 2, 5, 16, MAX_FRAME_THREADS}) {
        if (threads > 1 && !frameThreadsAvailable()) continue;
        ASSERT_EQ(startWorkers(threads), threads);
        ASSERT_EQ(workerCount(), threads);
        for (const int items : {1, 3, threads, MAX_JOB_ITEMS}) {
            Tally tally;
            tally.runs.assign(items, 0);
            for (int job = 1; job <= 200; ++job) {
                runOnWorkers(count, &tally, items);
                // plain writes of the items, read without atomics after the job
                for (int i = 0; i < items; ++i) {
                    ASSERT_EQ(tally.runs[i], job) << threads << " threads, item " << i;
                }
            }
            EXPECT_EQ(tally.total.load(), 200 * items);
        }
    }
    stopWorkers();
    EXPECT_EQ(workerCount(), 1);
}

// The shells' call: every item once on the frame's threads, more items
// than the pool takes at once in rounds, none for a count of 0.
TEST(Workers, AJobOnTheFrameThreadsRunsEveryItemOnce) {
    for (const int threads : {1, 3, 8}) {
        if (threads > 1 && !frameThreadsAvailable()) continue;
        ASSERT_EQ(setFrameThreads(threads), threads);
        for (const int items : {0, 1, threads, MAX_FRAME_THREADS, 2 * MAX_FRAME_THREADS + 5}) {
            Tally tally;
            tally.runs.assign(items, 0);
            runOnFrameThreads(count, &tally, items);
            EXPECT_EQ(tally.runs, std::vector<int>(items, 1)) << threads << " threads";
            EXPECT_EQ(tally.total.load(), items);
        }
    }
    setFrameThreads(1);
}

// Item 0 waits (up to two seconds) for item 1 to start on another thread:
// unless a worker woke for the job, the caller runs both.
struct Meeting {
    std::atomic<bool> secondStarted{false};
    std::thread::id first, second;
};

void meet(void* context, int item) {
    Meeting& m = *static_cast<Meeting*>(context);
    if (item == 1) {
        m.second = std::this_thread::get_id();
        m.secondStarted.store(true);
        return;
    }
    m.first = std::this_thread::get_id();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!m.secondStarted.load() && std::chrono::steady_clock::now() < giveUp) {
    }
}

TEST(Workers, SleepingWorkersWakeForEveryJob) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    ASSERT_EQ(startWorkers(4), 4);
    for (int job = 1; job <= 20; ++job) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // well past their spin
        Meeting m;
        runOnWorkers(meet, &m, 2);
        const std::thread::id caller = std::this_thread::get_id();
        ASSERT_FALSE(m.first == caller && m.second == caller) << "no worker woke for job " << job;
    }
    stopWorkers();
}

// A shell rests the pool after each frame it paces: the workers go to sleep
// at once, and the next job, however soon, still wakes them and runs every
// item once. On one thread there is nothing to rest.
TEST(Workers, RestedWorkersStillWakeForTheNextJob) {
    for (const int threads : {1, 2, 4, 16}) {
        if (threads > 1 && !frameThreadsAvailable()) continue;
        ASSERT_EQ(startWorkers(threads), threads);
        for (int job = 1; job <= 50; ++job) {
            restWorkers();
            if (job % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Tally tally;
            tally.runs.assign(MAX_JOB_ITEMS, 0);
            runOnWorkers(count, &tally, MAX_JOB_ITEMS);
            ASSERT_EQ(tally.runs, std::vector<int>(MAX_JOB_ITEMS, 1))
                << threads << " threads, job " << job;
            if (threads == 1) continue;
            restWorkers();
            Meeting m;
            runOnWorkers(meet, &m, 2);
            const std::thread::id caller = std::this_thread::get_id();
            ASSERT_FALSE(m.first == caller && m.second == caller)
                << threads << " threads: no rested worker woke for job " << job;
        }
    }
    stopWorkers();
}

// A refused thread rolls the pool back to one thread, says so in one line,
// and jobs still run every item; a later start, once threads are granted
// again, gets them all.
TEST(Workers, AThreadTheSystemRefusesLeavesThePoolOnOneThread) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    limitStartedThreadsForTests(3);
    testing::internal::CaptureStderr();
    const int started = startWorkers(8);
    const std::string said = testing::internal::GetCapturedStderr();
    limitStartedThreadsForTests(-1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(workerCount(), 1);
    EXPECT_EQ(said.rfind("spinlab: could not start 8 threads (", 0), 0u) << said;
    EXPECT_NE(said.find("); drawing on one\n"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    Tally tally;
    tally.runs.assign(5, 0);
    runOnWorkers(count, &tally, 5);
    EXPECT_EQ(tally.runs, std::vector<int>(5, 1));
    EXPECT_EQ(startWorkers(4), 4);
    stopWorkers();
}

// Each item records the thread that ran it.
struct Runners {
    std::vector<std::thread::id> of;
};

void record(void* context, int item) {
    static_cast<Runners*>(context)->of[item] = std::this_thread::get_id();
}

// Of a pool of 8, jobs run on the threads in use only, however many that is
// and however it changes; the pool keeps its threads, and the workers put
// out of use wake when they are used again.
TEST(Workers, JobsRunOnTheThreadsInUseOnly) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    ASSERT_EQ(startWorkers(8), 8);
    EXPECT_EQ(workersInUse(), 8);
    for (const int inUse : {3, 1, 8, 2, 5, 1, 8}) {
        ASSERT_EQ(useWorkers(inUse), inUse);
        ASSERT_EQ(workersInUse(), inUse);
        ASSERT_EQ(workerCount(), 8);
        for (int job = 1; job <= 50; ++job) {
            if (job % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Runners runners;
            runners.of.resize(MAX_JOB_ITEMS);
            runOnWorkers(record, &runners, MAX_JOB_ITEMS);
            std::vector<std::thread::id> threads = runners.of;
            std::sort(threads.begin(), threads.end());
            threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
            ASSERT_LE(threads.size(), static_cast<size_t>(inUse))
                << inUse << " in use, job " << job;
            EXPECT_TRUE(std::find(threads.begin(), threads.end(), std::thread::id()) ==
                        threads.end())
                << "an item did not run";
        }
        if (inUse == 1) continue;
        // A worker put back in use wakes for the next job.
        Meeting m;
        runOnWorkers(meet, &m, 2);
        const std::thread::id caller = std::this_thread::get_id();
        EXPECT_FALSE(m.first == caller && m.second == caller) << inUse << " in use: no worker woke";
    }
    EXPECT_EQ(useWorkers(0), 1);
    EXPECT_EQ(useWorkers(MAX_FRAME_THREADS), 8);
    // Stopping reaches the workers out of use too.
    useWorkers(2);
    stopWorkers();
    EXPECT_EQ(workerCount(), 1);
    EXPECT_EQ(workersInUse(), 1);
}

TEST(Workers, ThreadCountsOutsideTheRangeAreClamped) {
    if (!frameThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    EXPECT_EQ(startWorkers(0), 1);
    EXPECT_EQ(startWorkers(-3), 1);
    EXPECT_EQ(startWorkers(MAX_FRAME_THREADS + 10), MAX_FRAME_THREADS);
    stopWorkers();
}

}  // namespace

#if GTEST_HAS_DEATH_TEST
namespace {

// A process that ends with its workers waiting ends normally: at exit they
// are woken, told to stop and joined, before static objects are destroyed.
// The default ("fast") style forks without running the binary again, which
// also works under an emulator; the parent has no workers at that point.
TEST(WorkersDeathTest, AProcessEndsNormallyWithItsWorkersStarted) {
    ASSERT_EQ(workerCount(), 1);
    EXPECT_EXIT(
        {
            startWorkers(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
#endif
