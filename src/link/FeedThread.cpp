#include "link/FeedThread.h"

FeedThread::FeedThread(std::function<bool()> feed, std::function<void()> lost,
                       std::chrono::milliseconds gate)
    : feed_(std::move(feed)), lost_(std::move(lost)), gate_(gate) {}

FeedThread::~FeedThread() {
    Stop();
}

void FeedThread::Start() {
    Stop();
    const Clock::time_point now = Clock::now();
    heartbeat_.store(now.time_since_epoch().count());
    heldBack_.store(0);
    {
        const std::lock_guard guard(lock_);
        stop_ = false;
    }
    thread_ = std::thread([this, first = now + kPeriod] { run(first); });
}

void FeedThread::Stop() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FeedThread::Heartbeat() {
    heartbeat_.store(Clock::now().time_since_epoch().count());
}

bool FeedThread::coreAnswered(Clock::time_point now) const {
    return now - Clock::time_point(Clock::duration(heartbeat_.load())) <= gate_;
}

void FeedThread::run(Clock::time_point next) {
    std::unique_lock guard(lock_);
    for (;;) {
        // An absolute deadline on the monotonic clock: a late wakeup does not move the next one.
        if (wake_.wait_until(guard, next, [this] { return stop_; }))
            return;
        const Clock::time_point now = Clock::now();
        if (coreAnswered(now)) {
            guard.unlock();
            const bool fed = feed_();
            guard.lock();
            if (!fed) {
                lost_();
                return;
            }
        } else {
            heldBack_.fetch_add(1);
        }
        next += kPeriod;
        // After a suspend, or a thread held off the CPU for longer than a period: the next second
        // on the same phase, not a burst of the ones missed.
        if (next <= now)
            next += ((now - next) / kPeriod + 1) * kPeriod;
    }
}
