#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// The feed's own thread: one feed a second on the monotonic clock, whatever the core's event
// loop is doing at the time, but only while that loop has answered within the gate. A core that
// hangs or deadlocks stops the feed, so the board still restarts the PC.
class FeedThread {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPeriod{1000};
    // Long enough for a busy core (an fsync, a check that waits), far below the board's shortest
    // timeout of 10 s.
    static constexpr std::chrono::milliseconds kCoreGate{4000};

    // feed sends one feed and is false when the board is gone; the thread then stops feeding and
    // calls lost, on its own thread.
    FeedThread(std::function<bool()> feed, std::function<void()> lost,
               std::chrono::milliseconds gate = kCoreGate);
    ~FeedThread();
    FeedThread(const FeedThread&) = delete;
    FeedThread& operator=(const FeedThread&) = delete;

    // The first feed of the thread a period from now: the link sends the one before. Counts as
    // an answer of the core.
    void Start();
    // Waits for a feed under way; no feed goes out and lost is not called after it returns.
    void Stop();
    // Between Start and Stop, a lost board included until the core stops the thread.
    bool Running() const { return run_ != nullptr; }
    // The core's loop has answered: feeds go on for the gate from now.
    void Heartbeat();
    // Feeds the gate held back since Start.
    int HeldBack() const;

private:
    // What one started thread shares with this object. A stopped thread only sleeps out its
    // second and ends: Stop does not wait for the clock.
    struct Run {
        std::mutex lock; // held while a feed is under way
        bool stopped = false;
        std::atomic<Clock::rep> heartbeat{0};
        std::atomic<int> heldBack{0};
    };
    static void run(std::shared_ptr<Run> run, std::function<bool()> feed,
                    std::function<void()> lost, Clock::duration gate, Clock::time_point next);

    std::function<bool()> feed_;
    std::function<void()> lost_;
    const Clock::duration gate_;
    std::shared_ptr<Run> run_;
};
