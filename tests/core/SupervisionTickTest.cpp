/*
 * Tests SupervisionTick, which adds one to RunSeconds on each Tick and runs every listed check
 * whose schedule matches the new second. A schedule {period, offset} runs when the second modulo
 * the period equals the offset, and a period of 0 never runs. Fake checks for video cards, the
 * application and host lookup change MonitorState and ask for restarts through a counter. The
 * table rows trace the state and the restart count from there. Once TimedRestartDays × 86400
 * seconds are reached, the tick writes a log line, calls the reset hook with a Schedule reason and
 * then the end hook.
 */
#include "core/SupervisionTick.h"
#include "checks/CheckOutcome.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Stand-ins for the three checks on their seconds: each applies its own row of the state table
// and asks for the restart as the real one does, so the tick's scheduling can be seen.
struct FakeCheck : ScheduledCheck {
    // when holds the schedule the tick reads, and run is called in place of the real check's work.
    FakeCheck(CheckSchedule when, std::function<void()> run) : when(when), run(std::move(run)) {}
    CheckSchedule schedule() const override { return when; }
    void RunScheduled() override { run(); }
    CheckSchedule when;
    std::function<void()> run;
};

struct FakeChecks {
    FakeChecks(MonitorState& s, std::function<void()> restart)
        : state(s), requestRestart(std::move(restart)) {}

    MonitorState& state;
    std::function<void()> requestRestart;
    int cards = 2;
    bool appAnswers = true;
    bool hostResolves = true;
    std::vector<int> appTicks, hostTicks;

    // The schedule runs every second, and it only asks for a restart when the card count falls
    // below the last one recorded.
    FakeCheck video{{1, 0}, [this] {
                        if (cards < state.CardCount)
                            state.State = StateCardLost;
                        state.CardCount = static_cast<std::uint8_t>(cards);
                        if (state.State == StateCardLost)
                            requestRestart();
                    }};
    // Runs at seconds 55, 115, 175 and so on, and asks for a restart on every run where the
    // application does not answer.
    FakeCheck app{{60, 55}, [this] {
                      appTicks.push_back(state.RunSeconds);
                      if (appAnswers) {
                          if (state.State == StateAppStopped)
                              state.State = StateNormal;
                          return;
                      }
                      EnterFailedState(state, StateAppStopped);
                      requestRestart();
                  }};
    // Runs at seconds 50, 170 and 290, restarting from the second failure in a row onward, and a
    // successful lookup sets the count back to zero.
    FakeCheck host{{120, 50}, [this] {
                       hostTicks.push_back(state.RunSeconds);
                       if (hostResolves) {
                           if (state.State == StateHostLost)
                               state.State = StateNormal;
                           state.LinkFailCount = 0;
                           return;
                       }
                       ++state.LinkFailCount;
                       if (state.LinkFailCount >= 2) {
                           EnterFailedState(state, StateHostLost);
                           requestRestart();
                       }
                   }};
    std::vector<ScheduledCheck*> listed{&video, &app, &host};
};

struct TickFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles()};
    int resets = 0;
    std::vector<event::ResetReason> reasons; // the tick's own requests
    int endedAt = 0;
    FakeChecks checks{state, [this] { ++resets; }};
    SupervisionTick tick{state, log, checks.listed,
                         SupervisionTick::Hooks{
                             [] {},
                             [this](const event::ResetReason& reason) {
                                 ++resets;
                                 reasons.push_back(reason);
                                 // The reset line follows the scheduled-restart line in the box,
                                 // which the one-day test checks.
                                 log.WriteLog(QStringLiteral("系统重启..."));
                             },
                             [this] { endedAt = state.RunSeconds; },
                         }};

    TickFixture() { state.Language = 1; }

    // Ticks until RunSeconds is `last`, applying `changes` before the tick they are keyed by.
    void RunTo(int last, const std::map<int, std::function<void()>>& changes = {}) {
        // Stops early once the end hook has fired, so no tick runs after a timed restart.
        while (state.RunSeconds < last && endedAt == 0) {
            // Because each tick adds one to RunSeconds, a change keyed by N is applied just before
            // the tick that reaches N.
            const auto change = changes.find(state.RunSeconds + 1);
            if (change != changes.end())
                change->second();
            tick.Tick();
        }
    }
};

struct TableRow {
    const char* name;
    int lastTick;
    std::map<int, std::function<void(FakeChecks&)>> changes; // keyed by the tick they precede
    std::uint8_t stateAfter;
    int resets;
};

void PrintTo(const TableRow& c, std::ostream* os) {
    *os << c.name;
}

class SupervisionTable : public TickFixture, public ::testing::WithParamInterface<TableRow> {};

TEST_P(SupervisionTable, StateAndRestartRequests) {
    const TableRow& row = GetParam();
    std::map<int, std::function<void()>> changes;
    for (const auto& [at, change] : row.changes)
        changes[at] = [this, change = change] { change(checks); };
    RunTo(row.lastTick, changes);
    EXPECT_EQ(state.State, row.stateAfter);
    EXPECT_EQ(resets, row.resets);
    // TimedRestartDays keeps its default here, so no row may end the run.
    EXPECT_EQ(endedAt, 0);
}

auto AppStops = [](FakeChecks& c) { c.appAnswers = false; };
auto AppAnswers = [](FakeChecks& c) { c.appAnswers = true; };
auto HostLost = [](FakeChecks& c) { c.hostResolves = false; };
auto HostBack = [](FakeChecks& c) { c.hostResolves = true; };
auto CardDrops = [](FakeChecks& c) { c.cards = 1; };

INSTANTIATE_TEST_SUITE_P(
    Events, SupervisionTable,
    ::testing::Values(
        TableRow{"allWell", 300, {}, StateNormal, 0},
        TableRow{"appStopsBeforeTick55", 60, {{10, AppStops}}, StateAppStopped, 1},
        TableRow{"appStopsEveryMinuteRestartsEach", 180, {{10, AppStops}}, StateAppStopped, 3},
        TableRow{"appStopsThenAnswers", 120, {{10, AppStops}, {60, AppAnswers}}, StateNormal, 1},
        TableRow{"hostLostOnceOnly", 60, {{10, HostLost}}, StateNormal, 0},
        TableRow{"hostLostTwiceInARow", 170, {{10, HostLost}}, StateHostLost, 1},
        TableRow{"hostLostThriceRestartsTwice", 290, {{10, HostLost}}, StateHostLost, 2},
        TableRow{"hostLostThenBack", 290, {{10, HostLost}, {200, HostBack}}, StateNormal, 1},
        TableRow{"hostLostBackLost",
                 290,
                 {{10, HostLost}, {100, HostBack}, {200, HostLost}},
                 StateNormal,
                 0},
        // Ticks 3 to 10 each request the restart.
        TableRow{"cardDropsEveryTickRequests", 10, {{3, CardDrops}}, StateCardLost, 8},
        // Ticks 3 to 60 from the card state, plus the failing application check's own at 55: a
        // lost card stays lost, so its repeats go on.
        TableRow{"cardDropsThenAppStops", 60, {{3, CardDrops}, {50, AppStops}}, StateCardLost, 59},
        // Ticks 3 to 180 plus the host check's second failure at 170.
        TableRow{"cardDropsThenHostLostTwice",
                 180,
                 {{3, CardDrops}, {10, HostLost}},
                 StateCardLost,
                 179},
        TableRow{
            "appStopsThenCardDrops", 70, {{10, AppStops}, {60, CardDrops}}, StateCardLost, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickFixture, FirstAppCheckAtTick55AndFirstHostCheckAt50ThenEveryMinuteAndTwoMinutes) {
    RunTo(300);
    // These follow the {60, 55} and {120, 50} schedules over 300 ticks.
    EXPECT_EQ(checks.appTicks, (std::vector<int>{55, 115, 175, 235, 295}));
    EXPECT_EQ(checks.hostTicks, (std::vector<int>{50, 170, 290}));
}

// The tick knows no check's seconds: one listed later runs on its own, in the list's order.
TEST_F(TickFixture, ACheckListedLaterRunsOnItsOwnSecondsAfterThoseBeforeIt) {
    std::vector<int> ran;
    FakeCheck late{{7, 3}, [&] { ran.push_back(state.RunSeconds); }};
    FakeCheck never{{0, 0}, [&] { ADD_FAILURE() << "a schedule of no seconds ran"; }};
    // The test needs the tick to read this same list, so checks added after the tick was built
    // still run.
    checks.listed.push_back(&late);
    checks.listed.push_back(&never);
    RunTo(55);
    // The {7, 3} schedule fires at 3, 10 and onward by sevens up to 52, because 59 is past the
    // last tick.
    EXPECT_EQ(ran, (std::vector<int>{3, 10, 17, 24, 31, 38, 45, 52}));
    EXPECT_EQ(checks.appTicks, (std::vector<int>{55}));
}

TEST_F(TickFixture, OneDayRestartsAtTick86400AfterTheLogLineAndTheReset) {
    state.TimedRestartDays = 1;
    state.RunSeconds = 86398;
    // This tick reaches 86399, one short of a day, so nothing happens.
    tick.Tick();
    EXPECT_EQ(endedAt, 0);
    EXPECT_EQ(resets, 0);
    tick.Tick();
    EXPECT_EQ(endedAt, 86400);
    EXPECT_EQ(resets, 1);
    // The scheduled-restart line is written before the reset hook adds its own line.
    EXPECT_EQ(box.text(), QStringLiteral("系统定时自动重启!\r\n系统重启...\r\n"));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].asked, event::ResetAsk::Schedule);
    EXPECT_EQ(reasons[0].code, QStringLiteral("schedule"));
    EXPECT_EQ(reasons[0].words, QStringLiteral("每 1 天定时重启"));
}

struct DaysCase {
    const char* name;
    std::int32_t days;
    bool ends;
};

void PrintTo(const DaysCase& c, std::ostream* os) {
    *os << c.name;
}

class TimedRestartDays : public TickFixture, public ::testing::WithParamInterface<DaysCase> {};

TEST_P(TimedRestartDays, ChangedAtRunTimeActsOnTheNextTick) {
    // This tick reaches 172800, exactly two days, while the day count is still 0.
    state.RunSeconds = 2 * 86400 - 1; // two days less one tick have run
    tick.Tick();                      // with days 0: nothing
    ASSERT_EQ(endedAt, 0);
    state.TimedRestartDays = GetParam().days;
    tick.Tick();
    EXPECT_EQ(endedAt != 0, GetParam().ends);
    EXPECT_EQ(resets, GetParam().ends ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Days, TimedRestartDays,
                         ::testing::Values(DaysCase{"oneDayPassedLongAgo", 1, true},
                                           DaysCase{"twoDaysReachedOnThisTick", 2, true},
                                           DaysCase{"threeDaysNotYet", 3, false},
                                           DaysCase{"zeroIsOff", 0, false},
                                           DaysCase{"negativeIsOff", -5, false},
                                           DaysCase{"hugeValueDoesNotWrap", 50000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
