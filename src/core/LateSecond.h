#pragma once

#include <chrono>
#include <optional>

// The core's second against the monotonic clock. The board's feed is gated by the core, so a
// second that comes far later than due means that the whole program stood still (SIGSTOP, a
// frozen VM, a debugger) and the board went unfed as long: worth a word, once per standstill.
class LateSecond {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPeriod{1};
    // A busy core (an fsync, a check that waits) comes a few seconds late; past this it stood.
    static constexpr std::chrono::seconds kMostLate{5};

    // This second, at `now`: the time since the previous one when it came more than kMostLate
    // after it was due; nothing otherwise.
    std::optional<std::chrono::milliseconds> Tick(Clock::time_point now);
    // The seconds were stopped on purpose (the timer stopped): the next one is not judged.
    void Forget() { last_.reset(); }

private:
    std::optional<Clock::time_point> last_;
};
