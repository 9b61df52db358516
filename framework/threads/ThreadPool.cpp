/*
 * Runs parallel loops on one process-wide pool. iterate stores the loop in shared fields, wakes
 * each worker through its go event, runs the calling thread as participant 0, then waits on every
 * worker's done event. All participants draw indices from one counter under indexLock_, so each
 * index is handed out once. Workers start in init and sleep on go between loops. They leave when
 * stopWorkers sets quit_ and wakes them, which free and the destructor both do. Every step is
 * traced to the process-wide DebugLog.
 */
#include "threads/ThreadPool.h"

#include <algorithm>
#include <string>

#include "threads/DebugLog.h"

namespace quorvane {

namespace {

DebugLog& log() { return DebugLog::process(); }

// The thread index of the calling thread while it runs a callback of a pool loop; −1 outside.
thread_local int loopThreadIndex = -1;

// Marks the calling thread as participant `threadIndex` of a loop for its lifetime.
class LoopParticipation {
public:
    // Saves the index already in force, so a participation inside another one restores it on
    // destruction.
    explicit LoopParticipation(int threadIndex) : outer_(loopThreadIndex)
    {
        loopThreadIndex = threadIndex;
    }
    ~LoopParticipation() { loopThreadIndex = outer_; }
    LoopParticipation(const LoopParticipation&) = delete;
    LoopParticipation& operator=(const LoopParticipation&) = delete;

private:
    int outer_;
};

} // namespace

ThreadPool& ThreadPool::instance()
{
    // The log is constructed first so that it outlives the pool at process exit.
    log();
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool()
{
    // Each slot knows its pool and index before any worker starts, because workerRoutine receives
    // only the slot's address.
    for (int i = 0; i < kMaxParticipants; ++i) {
        participants_[i].pool = this;
        participants_[i].threadIndex = i;
    }
    log().write("ThreadPool::ThreadPool()\n");
}

ThreadPool::~ThreadPool()
{
    log().write("ThreadPool::~ThreadPool()\n");
    free();
}

bool ThreadPool::init(int threads)
{
    log().write("ThreadPool::init ()\n");
    log().indent();
    bool ok = true;
    // Only a pool with no participants starts threads. Once it runs, later calls return true and
    // keep the count, and free sets the count back to 0 so init can start workers again.
    if (threadCount_ <= 0) {
        // For example 1000 becomes 64 and 0 becomes 1. With 1, no worker starts and participant 0
        // runs every loop alone.
        threads = std::clamp(threads, 1, kMaxParticipants);
        quit_ = false;
        for (int i = 1; i < threads; ++i) {
            // The events are reset before the thread starts, so a slot used by an earlier init and
            // free cycle neither wakes at once nor reports closed early.
            participants_[i].go.reset();
            participants_[i].closed.reset();
            if (!threads_[i].start(&ThreadPool::workerRoutine, &participants_[i])) {
                // Workers 1 to i - 1 are running at this point. They are stopped and joined, and
                // the count stays 0, so init can be called again.
                stopWorkers(i - 1);
                ok = false;
                break;
            }
        }
        if (ok) {
            log().write("threads sucesfully initiated\n");
            workers_ = threads - 1;
            threadCount_ = threads;
        }
    }
    log().outdent();
    return ok;
}

void ThreadPool::workLoop(Participant& participant)
{
    // Marks the thread so that a loop started from a callback runs inline. The mark is restored
    // when workLoop returns.
    const LoopParticipation participation(participant.threadIndex);
    for (;;) {
        int index;
        {
            ScopedLock lock(indexLock_);
            index = nextIndex_++;
        }
        // A participant leaves on the first index past the end or after its own failure, while the
        // others keep going. A failed participant still draws one index without running it. With 3
        // iterations and 2 participants, indices 0 to 2 run and the draws 3 and 4 end both
        // participants.
        if (index >= iterations_ || participant.lastResult != 0)
            return;
        participant.lastResult =
            (object_->*callback_)(index, iterations_, participant.threadIndex);
    }
}

int ThreadPool::iterate(int iterations, IterationObject* object, IterationCallback callback)
{
    // A loop started from inside a loop's callback runs inline on that thread, keeping its
    // thread index (0 is the one that may talk to the host): the pool serves one loop at a time.
    if (loopThreadIndex >= 0)
        return runInline(iterations, object, callback, loopThreadIndex);
    log().write("ThreadPool::iterate (iterations(" + std::to_string(iterations) + "))\n");
    log().indent();
    // The loop's fields are set before any worker is woken, so woken workers see this loop's
    // values.
    iterations_ = iterations;
    object_ = object;
    callback_ = callback;
    nextIndex_ = 0;
    quit_ = false;
    for (int i = 0; i <= workers_; ++i) {
        participants_[i].threadIndex = i;
        participants_[i].lastResult = 0;
    }
    for (int i = 1; i <= workers_; ++i) {
        // done is reset before go is set, so the wait below cannot pass on the previous loop's
        // signal.
        participants_[i].done.reset();
        participants_[i].go.set();
    }
    // The calling thread works until the indices run out or it fails, then waits for every worker,
    // so no callback is still running when iterate returns.
    workLoop(participants_[0]);
    for (int i = 1; i <= workers_; ++i) {
        log().write("waiting for thread " + std::to_string(i) + " to finish\n");
        participants_[i].done.wait();
    }
    log().write("all threads finished\n");
    log().outdent();

    // Participant 0's result comes first, then the lowest-numbered failing worker's: results 0, 0,
    // 7, 9 give 7.
    int result = participants_[0].lastResult;
    for (int i = 1; i <= workers_ && result == 0; ++i)
        result = participants_[i].lastResult;
    return result;
}

void ThreadPool::workerRoutine(void* argument)
{
    Participant& self = *static_cast<Participant*>(argument);
    ThreadPool& pool = *self.pool;
    // The slot's position in participants_, used only for trace lines.
    const int index = static_cast<int>(&self - pool.participants_);
    for (;;) {
        self.go.wait();
        log().write("thread " + std::to_string(index) + " started\n");
        // quit_ is checked after waking because stopWorkers wakes workers through the same go
        // event.
        if (pool.quit_)
            break;
        pool.workLoop(self);
        // go is reset before done is set. Once done is seen, iterate may start the next loop and
        // set go again, and a reset after that would lose the wake-up.
        self.go.reset();
        self.done.set();
    }
    // closed tells stopWorkers that this worker has left its loop.
    self.closed.set();
    log().write("closing down thread " + std::to_string(index) + "\n");
}

void ThreadPool::stopWorkers(int workers)
{
    quit_ = true;
    for (int i = 1; i <= workers; ++i)
        participants_[i].go.set();
    for (int i = 1; i <= workers; ++i) {
        // A worker that has already ended cannot set its own closed event any more.
        if (threads_[i].waitForEnd(1))
            participants_[i].closed.set();
    }
    // Waiting on closed before joining makes sure each woken worker has left its loop.
    for (int i = 1; i <= workers; ++i) {
        participants_[i].closed.wait();
        threads_[i].join();
    }
}

void ThreadPool::free()
{
    log().write("ThreadPool::free ()\n");
    log().indent();
    stopWorkers(workers_);
    workers_ = 0;
    threadCount_ = 0;
    log().outdent();
}

int ThreadPool::runOnCallingThread(int iterations, IterationObject* object,
                                   IterationCallback callback)
{
    // Thread index 0, because the calling thread stands in for participant 0.
    return runInline(iterations, object, callback, 0);
}

int ThreadPool::runInline(int iterations, IterationObject* object, IterationCallback callback,
                          int threadIndex)
{
    int result = 0;
    // Indices run in order and stop after the first nonzero result, which is returned. Zero
    // iterations give 0.
    for (int index = 0; index < iterations && result == 0; ++index)
        result = (object->*callback)(index, iterations, threadIndex);
    return result;
}

} // namespace quorvane
