/*
 * Tests a worker that runs posted jobs one after another on its own thread. They check the order
 * of jobs, waits that end at a deadline, a bounded queue that drops jobs and counts them, and an
 * owner that is not held by a stuck job. Gate blocks a job inside the worker until the test opens
 * it, which keeps the queue in a known state. waitHeld makes the test wait until that job is
 * really running before it posts more jobs or measures anything.
 */
#include "core/IoWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using std::chrono::steady_clock;

// A job that holds the worker until the test lets it go.
class Gate {
public:
    // Sets held_ and notifies before waiting, so a waitHeld caller wakes up, then blocks the
    // worker's thread until open() runs.
    void hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        // The predicate also covers open() being called before hold(); the job then returns at
        // once.
        changed_.wait(lock, [this] { return open_; });
    }
    void waitHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

TEST(IoWorker, RunsTheJobsInTheOrderTheyCame) {
    IoWorker worker;
    QStringList ran; // only the worker's thread writes it until the drain
    for (const char* name : {"a", "b", "c"})
        worker.Post(QString::fromLatin1(name), [&ran, name] { ran << QString::fromLatin1(name); });
    ASSERT_TRUE(worker.Drain(steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(ran, (QStringList{"a", "b", "c"}));
}

TEST(IoWorker, AWaitBehindAHungJobEndsAtItsDeadlineAndNamesWhatWaits) {
    Gate gate;
    IoWorker worker;
    worker.Post(QStringLiteral("the run log"), [&gate] { gate.hold(); });
    const IoWorker::Ticket record = worker.Post(QStringLiteral("the reset history"), [] {});
    gate.waitHeld();
    // The record job is queued behind the held job, so the 100 ms deadline passes and WaitFor
    // returns false.
    EXPECT_FALSE(worker.WaitFor(record, steady_clock::now() + std::chrono::milliseconds(100)));
    // The running job and the queued one are both listed by name, in the order they were posted.
    EXPECT_EQ(worker.Unfinished(), (QStringList{"the run log", "the reset history"}));
    gate.open();
    EXPECT_TRUE(worker.WaitFor(record, steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_TRUE(worker.Unfinished().isEmpty());
}

TEST(IoWorker, AFullQueueDropsWithoutWaitingAndCountsOnceItHasDrained) {
    Gate gate;
    // With the first job held while running, the queue takes four more jobs, and Post returns 0
    // for each of the other six.
    IoWorker worker(4);
    worker.Post(QStringLiteral("held"), [&gate] { gate.hold(); });
    gate.waitHeld();
    int ran = 0;
    int queued = 0;
    for (int job = 0; job < 10; ++job)
        queued += worker.Post(QStringLiteral("line"), [&ran] { ++ran; }) != 0 ? 1 : 0;
    EXPECT_EQ(queued, 4);
    // TakeDropped reports drops only after a drain, and each call takes the count and sets it back
    // to zero.
    EXPECT_EQ(worker.TakeDropped(), 0u) << "counted before the queue drained";
    gate.open();
    ASSERT_TRUE(worker.Drain(steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(worker.TakeDropped(), 6u);
    EXPECT_EQ(worker.TakeDropped(), 0u) << "said twice";
}

TEST(IoWorker, AJobStuckAtTheEndDoesNotHoldTheOwner) {
    auto gate = std::make_shared<Gate>();
    {
        IoWorker worker;
        worker.Post(QStringLiteral("stuck"), [gate] { gate->hold(); });
        gate->waitHeld();
    } // left behind after kStopWait
    gate->open();
}

} // namespace
