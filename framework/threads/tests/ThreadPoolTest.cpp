/*
 * Exercises ThreadPool through loops whose callbacks record or count their calls. The tests cover
 * every index for several participant counts, nested loops that must run inline on the caller's
 * thread, failure order, restart after free and many consecutive loops. Most tests build their own
 * ThreadPool, while the last two go through QuorvaneHost and expect it to use
 * ThreadPool::instance. The helper IterationObject classes use mutexes, condition variables and
 * atomics because their callbacks run on several threads at once.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/QuorvaneHost.h"
#include "threads/ThreadPool.h"
#include "threads/tests/LoopRecorder.h"

namespace quorvane {
namespace {

using testing::LoopCall;
using testing::LoopRecorder;

class PoolCoverage : public ::testing::TestWithParam<int> {};

TEST_P(PoolCoverage, EveryIndexExactlyOnce)
{
    // 1, 2 and 64 give no worker, one worker and the largest pool.
    const int participants = GetParam();
    ThreadPool pool;
    ASSERT_TRUE(pool.init(participants));
    ASSERT_EQ(pool.threadCount(), participants);

    // Loops of 1, 7 and 500 indices run on the same pool, so the workers must wake again for each
    // loop.
    for (int iterations : {1, 7, 500}) {
        LoopRecorder recorder;
        EXPECT_EQ(pool.iterate(iterations, &recorder, recorder.callback()), 0);
        // Each index is seen exactly once across all participants.
        EXPECT_EQ(recorder.timesPerIndex(iterations), std::vector<int>(iterations, 1));
        for (const LoopCall& call : recorder.calls()) {
            EXPECT_EQ(call.count, iterations);
            EXPECT_GE(call.threadIndex, 0);
            EXPECT_LT(call.threadIndex, participants);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Participants, PoolCoverage, ::testing::Values(1, 2, 64));

// A loop whose every index starts a loop of its own on the same pool, recording for each inner
// call the outer index and thread it ran under.
class NestedLoops : public IterationObject {
public:
    static constexpr int kOuter = 24;
    static constexpr int kInner = 5;

    struct InnerCall {
        int outerIndex;
        int outerThread;
        int innerIndex;
        int innerCount;
        int innerThread;
    };

    explicit NestedLoops(ThreadPool& pool) : pool_(pool) {}

    // Stores the outer index and thread in thread-local statics before the nested iterate. That
    // loop runs inline on this same thread, so inner reads the values of its own outer call while
    // other threads run other outer indices.
    int outer(int index, int, int threadIndex)
    {
        outerIndex_ = index;
        outerThread_ = threadIndex;
        return pool_.iterate(kInner, this, iterationCallback(&NestedLoops::inner));
    }

    int inner(int index, int count, int threadIndex)
    {
        // Inner calls from different outer loops run on several threads at once, so the shared
        // vector is guarded.
        std::lock_guard<std::mutex> lock(mutex_);
        calls.push_back({outerIndex_, outerThread_, index, count, threadIndex});
        // Failing at index 2 returns 7; the inline loop stops there and outer returns that 7.
        return index == failAt ? 7 : 0;
    }

    std::vector<InnerCall> calls;
    int failAt = -1;

private:
    static thread_local int outerIndex_;
    static thread_local int outerThread_;
    ThreadPool& pool_;
    std::mutex mutex_;
};

thread_local int NestedLoops::outerIndex_ = -1;
thread_local int NestedLoops::outerThread_ = -1;

class PoolNesting : public ::testing::TestWithParam<int> {};

// A loop started inside a loop's callback runs inline on that thread, in order, each nested
// call keeping its caller's thread index; the outer loop goes on unharmed.
TEST_P(PoolNesting, NestedLoopsRunInlineWithTheCallersThreadIndex)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(GetParam()));
    NestedLoops loops(pool);
    // 24 outer indices, each starting 5 inner ones, give 120 recorded calls.
    ASSERT_EQ(pool.iterate(NestedLoops::kOuter, &loops, iterationCallback(&NestedLoops::outer)), 0);
    ASSERT_EQ(loops.calls.size(), std::size_t(NestedLoops::kOuter * NestedLoops::kInner));
    std::vector<int> next(NestedLoops::kOuter, 0);
    for (const NestedLoops::InnerCall& call : loops.calls) {
        ASSERT_GE(call.outerIndex, 0);
        ASSERT_LT(call.outerIndex, NestedLoops::kOuter);
        // next counts per outer index, so each outer index's inner calls must arrive as 0 to 4 in
        // order.
        EXPECT_EQ(call.innerIndex, next[call.outerIndex]++) << "outer " << call.outerIndex;
        EXPECT_EQ(call.innerCount, NestedLoops::kInner);
        // The inner loop kept the thread index of the outer call that started it.
        EXPECT_EQ(call.innerThread, call.outerThread);
    }
    EXPECT_EQ(next, std::vector<int>(NestedLoops::kOuter, NestedLoops::kInner));

    // A plain loop afterwards still covers every index.
    LoopRecorder recorder;
    // loopThreadIndex was restored after the outer loop, so this loop spreads over the pool again.
    EXPECT_EQ(pool.iterate(9, &recorder, recorder.callback()), 0);
    EXPECT_EQ(recorder.timesPerIndex(9), std::vector<int>(9, 1));
}

// A nested loop stops at its first failure and hands it to its caller.
TEST_P(PoolNesting, ANestedFailureReachesTheOuterLoop)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(GetParam()));
    NestedLoops loops(pool);
    // Every inner loop fails at index 2, so each outer call returns 7.
    loops.failAt = 2;
    EXPECT_EQ(pool.iterate(NestedLoops::kOuter, &loops, iterationCallback(&NestedLoops::outer)), 7);
    // No inner loop ran past its failing index.
    for (const NestedLoops::InnerCall& call : loops.calls)
        EXPECT_LE(call.innerIndex, 2);
}

// With 1 participant, nesting happens on the calling thread only; with 4, it happens on workers
// too.
INSTANTIATE_TEST_SUITE_P(Participants, PoolNesting, ::testing::Values(1, 4));

TEST(ThreadPool, OneParticipantRunsInOrderOnTheCallingThread)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(1));
    LoopRecorder recorder;
    // With one participant no worker exists, so the calling thread draws indices 0 to 19 in order.
    EXPECT_EQ(pool.iterate(20, &recorder, recorder.callback()), 0);
    const std::vector<LoopCall> calls = recorder.calls();
    ASSERT_EQ(calls.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(calls[i].index, i);
        EXPECT_EQ(calls[i].threadIndex, 0);
    }
}

TEST(ThreadPool, ZeroIterationsCallNothing)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(4));
    LoopRecorder recorder;
    // Every participant draws index 0, finds it past the end and stops at once.
    EXPECT_EQ(pool.iterate(0, &recorder, recorder.callback()), 0);
    EXPECT_TRUE(recorder.calls().empty());
    // The workers went back to sleep and wake for the next loop.
    EXPECT_EQ(pool.iterate(3, &recorder, recorder.callback()), 0);
    EXPECT_EQ(recorder.calls().size(), 3u);
}

TEST(ThreadPool, SecondInitKeepsTheFirstCount)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(2));
    // The second call reports success but starts no threads.
    EXPECT_TRUE(pool.init(8));
    EXPECT_EQ(pool.threadCount(), 2);
    LoopRecorder recorder;
    EXPECT_EQ(pool.iterate(200, &recorder, recorder.callback()), 0);
    for (const LoopCall& call : recorder.calls())
        EXPECT_LT(call.threadIndex, 2);
}

TEST(ThreadPool, ParticipantCountIsLimitedTo64)
{
    ThreadPool pool;
    // 1000 is clamped to 64, and 0 is raised to 1.
    ASSERT_TRUE(pool.init(1000));
    EXPECT_EQ(pool.threadCount(), ThreadPool::kMaxParticipants);
    ThreadPool single;
    ASSERT_TRUE(single.init(0));
    EXPECT_EQ(single.threadCount(), 1);
}

TEST(ThreadPool, CanBeStartedAgainAfterFree)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(3));
    // free sets threadCount back to 0, which lets init start workers again.
    pool.free();
    EXPECT_EQ(pool.threadCount(), 0);
    ASSERT_TRUE(pool.init(2));
    EXPECT_EQ(pool.threadCount(), 2);
    LoopRecorder recorder;
    EXPECT_EQ(pool.iterate(50, &recorder, recorder.callback()), 0);
    EXPECT_EQ(recorder.timesPerIndex(50), std::vector<int>(50, 1));
}

// Participant 0 holds its first index until a worker has failed, so that a worker is sure to
// take part; workers fail with kWorkerFailure.
class WorkerFails : public IterationObject {
public:
    static constexpr int kWorkerFailure = 7;

    explicit WorkerFails(int callingThreadResult) : callingThreadResult_(callingThreadResult) {}

    int body(int, int, int threadIndex)
    {
        // A worker wakes participant 0, then fails on its first call and stops drawing indices.
        if (threadIndex != 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                workerFailed_ = true;
            }
            changed_.notify_all();
            return kWorkerFailure;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Participant 0 blocks for up to 20 seconds in its first call, so a worker has time to
        // draw an index. wait_for with a predicate returns whether the flag was seen.
        sawWorkerFailure_ =
            changed_.wait_for(lock, std::chrono::seconds(20), [this] { return workerFailed_; });
        // Later calls on participant 0 find the flag already set and return at once.
        return callingThreadResult_;
    }

    bool sawWorkerFailure() const { return sawWorkerFailure_; }

private:
    int callingThreadResult_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool workerFailed_ = false;
    bool sawWorkerFailure_ = false;
};

TEST(ThreadPoolFailure, WorkerFailureIsReported)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(4));
    // Participant 0 succeeds on every index, so the result is a worker's 7.
    WorkerFails body(0);
    EXPECT_EQ(pool.iterate(64, &body, iterationCallback(&WorkerFails::body)),
              WorkerFails::kWorkerFailure);
    EXPECT_TRUE(body.sawWorkerFailure());
}

TEST(ThreadPoolFailure, CallingThreadFailureComesFirst)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(4));
    // Participant 0 fails with 3, which is reported ahead of the workers' 7.
    WorkerFails body(3);
    EXPECT_EQ(pool.iterate(64, &body, iterationCallback(&WorkerFails::body)), 3);
    EXPECT_TRUE(body.sawWorkerFailure());
}

TEST(ThreadPoolFailure, SuccessAfterAFailedLoop)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(4));
    WorkerFails failing(0);
    ASSERT_NE(pool.iterate(16, &failing, iterationCallback(&WorkerFails::body)), 0);
    LoopRecorder recorder;
    // lastResult is reset at each iterate, so the earlier failure does not carry into this loop.
    EXPECT_EQ(pool.iterate(16, &recorder, recorder.callback()), 0);
    EXPECT_EQ(recorder.timesPerIndex(16), std::vector<int>(16, 1));
}

// Participant 0 fails at once; the workers' calls are slow and begin only after that failure.
// The loop must not return before every started call has finished.
class CallingThreadFailsFast : public IterationObject {
public:
    int body(int, int, int threadIndex)
    {
        if (threadIndex == 0) {
            // Participant 0 stops after its own failure, so this runs once.
            ++callingThreadCalls;
            return 5;
        }
        ++started;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Each worker holds its first index until participant 0 has failed, for up to 20 seconds.
        // This leaves the remaining indices for participant 0, and its failure falls while worker
        // calls are still open.
        while (callingThreadCalls.load() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        // The short sleep keeps the call running after participant 0 has already returned from its
        // workLoop.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++finished;
        return 0;
    }

    std::atomic<int> callingThreadCalls{0};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
};

TEST(ThreadPoolFailure, LoopWaitsForAllWorkersAfterACallingThreadFailure)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(3));
    CallingThreadFailsFast body;
    EXPECT_EQ(pool.iterate(40, &body, iterationCallback(&CallingThreadFailsFast::body)), 5);
    EXPECT_EQ(body.callingThreadCalls.load(), 1);
    // Equal counts show that iterate waited for each worker's done event before returning.
    EXPECT_EQ(body.started.load(), body.finished.load());
}

class Counter : public IterationObject {
public:
    int body(int index, int, int)
    {
        // Adding index + 1 makes index 0 count, so a loop of n indices adds n(n + 1) / 2; for
        // example 8 gives 36.
        sum += index + 1;
        return 0;
    }
    std::atomic<long long> sum{0};
};

TEST(ThreadPool, ManyConsecutiveLoops)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.init(4));
    Counter counter;
    long long expected = 0;
    for (int loop = 0; loop < 2000; ++loop) {
        // Sizes 0 to 8 repeat, including empty loops that wake the workers only to stop them
        // again.
        const int iterations = loop % 9;
        ASSERT_EQ(pool.iterate(iterations, &counter, iterationCallback(&Counter::body)), 0);
        expected += static_cast<long long>(iterations) * (iterations + 1) / 2;
    }
    EXPECT_EQ(counter.sum.load(), expected);
}

TEST(AbstractHostIterate, RunsEveryIndexOnceOnTheProcessPool)
{
    QuorvaneHost host("QV Test", "Quorvane", "", 1, 2, 7);
    int threads = 0;
    host.threadCount(&threads, -1);
    LoopRecorder recorder;
    EXPECT_EQ(host.iterate(300, &recorder, recorder.callback()), host.noError());
    EXPECT_EQ(recorder.timesPerIndex(300), std::vector<int>(300, 1));
    // The host's iterate is expected to have started the process-wide pool with the count the host
    // reported.
    EXPECT_EQ(ThreadPool::instance().threadCount(), threads);
    for (const LoopCall& call : recorder.calls())
        EXPECT_LT(call.threadIndex, threads);
}

TEST(AbstractHostIterate, ReportsAWorkerFailure)
{
    QuorvaneHost host("QV Test", "Quorvane", "", 1, 2, 7);
    int threads = 0;
    host.threadCount(&threads, -1);
    // With one participant no worker exists to fail, so the expected 7 could not occur.
    if (threads < 2)
        GTEST_SKIP() << "one processor: the pool has no workers";
    WorkerFails body(0);
    EXPECT_EQ(host.iterate(32, &body, iterationCallback(&WorkerFails::body)),
              WorkerFails::kWorkerFailure);
}

} // namespace
} // namespace quorvane
