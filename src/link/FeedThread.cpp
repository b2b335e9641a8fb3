#include "link/FeedThread.h"

#include <cerrno>
#include <ctime>
#include <thread>

namespace {

// steady_clock is CLOCK_MONOTONIC: an absolute deadline on it, one call a second.
void SleepUntil(FeedThread::Clock::time_point deadline) {
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace

FeedThread::FeedThread(std::function<bool()> feed, std::function<void()> lost,
                       std::chrono::milliseconds gate)
    : feed_(std::move(feed)), lost_(std::move(lost)), gate_(gate) {}

FeedThread::~FeedThread() {
    Stop();
}

void FeedThread::Start() {
    Stop();
    const Clock::time_point now = Clock::now();
    run_ = std::make_shared<Run>();
    run_->heartbeat.store(now.time_since_epoch().count());
    std::thread(run, run_, feed_, lost_, gate_, now + kPeriod).detach();
}

void FeedThread::Stop() {
    if (!run_)
        return;
    {
        const std::lock_guard guard(run_->lock);
        run_->stopped = true;
    }
    run_.reset();
}

void FeedThread::Heartbeat() {
    if (run_)
        run_->heartbeat.store(Clock::now().time_since_epoch().count());
}

int FeedThread::HeldBack() const {
    return run_ ? run_->heldBack.load() : 0;
}

void FeedThread::run(std::shared_ptr<Run> run, std::function<bool()> feed,
                     std::function<void()> lost, Clock::duration gate, Clock::time_point next) {
    for (;;) {
        // An absolute deadline: a late wakeup does not move the next one.
        SleepUntil(next);
        const Clock::time_point now = Clock::now();
        {
            const std::lock_guard guard(run->lock);
            if (run->stopped)
                return;
            const Clock::time_point answered(Clock::duration(run->heartbeat.load()));
            if (now - answered > gate) {
                run->heldBack.fetch_add(1);
            } else if (!feed()) {
                lost();
                return;
            }
        }
        next += kPeriod;
        // After a suspend, or a thread held off the CPU for longer than a period: the next second
        // on the same phase, not a burst of the ones missed.
        if (next <= now)
            next += ((now - next) / kPeriod + 1) * kPeriod;
    }
}
