#include "core/LateSecond.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using std::chrono::milliseconds;

struct GapRow {
    const char* name;
    milliseconds gap;                  // from the previous second to this one
    std::optional<milliseconds> stood; // what is said; nothing when nothing is
};

void PrintTo(const GapRow& row, std::ostream* os) {
    *os << row.name;
}

class LateSecondGap : public ::testing::TestWithParam<GapRow> {};

// Due a second after the previous one: more than 5 s past that is a standstill of the whole
// program, said with the time from the previous second; a busy core's few seconds are not.
TEST_P(LateSecondGap, SaidOnlyPastFiveSecondsLate) {
    const GapRow& row = GetParam();
    LateSecond late;
    const LateSecond::Clock::time_point start{std::chrono::hours(1)};
    EXPECT_EQ(late.Tick(start), std::nullopt) << "the first second has nothing before it";
    EXPECT_EQ(late.Tick(start + row.gap), row.stood);
    // Said once: the seconds after it are on time again.
    EXPECT_EQ(late.Tick(start + row.gap + milliseconds(1000)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, LateSecondGap,
    ::testing::Values(GapRow{"OnTime", milliseconds(1000), std::nullopt},
                      GapRow{"Early", milliseconds(200), std::nullopt},
                      GapRow{"BusyCore", milliseconds(4500), std::nullopt},
                      GapRow{"ExactlyFiveLate", milliseconds(6000), std::nullopt},
                      GapRow{"JustPastFiveLate", milliseconds(6001), milliseconds(6001)},
                      GapRow{"StoppedTwentySeconds", milliseconds(22000), milliseconds(22000)},
                      GapRow{"FrozenAnHour", milliseconds(3600000), milliseconds(3600000)}),
    [](const auto& info) { return std::string(info.param.name); });

// Each standstill is said at the second that ends it; seconds whose timer was stopped on purpose
// are not one.
TEST(LateSecond, EachStandstillOnceAndNoneAcrossAStoppedTimer) {
    LateSecond late;
    LateSecond::Clock::time_point now{std::chrono::hours(1)};
    late.Tick(now);
    now += milliseconds(10000);
    EXPECT_EQ(late.Tick(now), milliseconds(10000));
    now += milliseconds(1000);
    EXPECT_EQ(late.Tick(now), std::nullopt);
    now += milliseconds(8000);
    EXPECT_EQ(late.Tick(now), milliseconds(8000)) << "a second standstill is said too";

    late.Forget();
    now += milliseconds(60000);
    EXPECT_EQ(late.Tick(now), std::nullopt) << "the timer was stopped, not the program";
    now += milliseconds(1000);
    EXPECT_EQ(late.Tick(now), std::nullopt);
}

} // namespace
