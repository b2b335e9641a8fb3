#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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
    // Waits for a feed under way; none goes out after it returns.
    void Stop();
    // Between Start and Stop, a lost board included until the core stops the thread.
    bool Running() const { return thread_.joinable(); }
    // The core's loop has answered: feeds go on for the gate from now.
    void Heartbeat();
    // Feeds the gate held back since Start.
    int HeldBack() const { return heldBack_.load(); }

private:
    void run(Clock::time_point first);
    bool coreAnswered(Clock::time_point now) const;

    std::function<bool()> feed_;
    std::function<void()> lost_;
    const Clock::duration gate_;
    std::atomic<Clock::rep> heartbeat_{0};
    std::atomic<int> heldBack_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
