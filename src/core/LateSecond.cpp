/*
 * Reports a core second as late when it came over kMostLate after due, measured from the previous
 * second.
 */
#include "core/LateSecond.h"

#include <utility>

std::optional<std::chrono::milliseconds> LateSecond::Tick(Clock::time_point now) {
    const std::optional<Clock::time_point> last = std::exchange(last_, now);
    // The first tick after start or Forget has nothing to compare. A 6 s gap passes; 6.5 s returns
    // 6500 ms.
    if (!last || now - *last - kPeriod <= kMostLate)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
}
