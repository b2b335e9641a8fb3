#include "core/SupervisionTick.h"
#include "checks/CheckOutcome.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Stand-ins for the three checks: each applies its own row of the state table, so the tick's
// scheduling and its repeated requests can be seen.
struct FakeChecks {
    FakeChecks(MonitorState& s, std::function<void()> restart)
        : state(s), requestRestart(std::move(restart)) {}

    MonitorState& state;
    std::function<void()> requestRestart;
    bool videoWatchOn = true;
    int cards = 2;
    bool appAnswers = true;
    bool hostResolves = true;
    std::vector<int> appTicks, hostTicks;

    void RefreshStatus() {
        if (!videoWatchOn)
            return;
        if (cards < state.CardCount)
            state.State = StateCardLost;
        state.CardCount = static_cast<std::uint8_t>(cards);
    }
    void AppCheck(std::uint8_t logFlag) {
        appTicks.push_back(state.RunSeconds);
        if (appAnswers) {
            if (state.State == StateAppStopped)
                state.State = StateNormal;
            return;
        }
        EnterFailedState(state, StateAppStopped);
        if (logFlag == 0)
            requestRestart();
    }
    void CheckLink(std::uint8_t) {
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
    }
};

// Stands where the link is: counts the resets and logs the line the link logs.
struct CountingReset final : ResetSender {
    explicit CountingReset(RunLog& l) : log(l) {}
    void SendResetCommand() override {
        ++count;
        log.WriteLog(QStringLiteral("系统重启..."));
    }
    RunLog& log;
    int count = 0;
};

struct TickFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles()};
    CountingReset reset{log};
    int& resets = reset.count;
    int endedAt = 0;
    SupervisionTick* tickPtr = nullptr;
    FakeChecks checks{state, [this] { tickPtr->RequestRestart(); }};
    SupervisionTick tick{state, log, reset,
                         SupervisionTick::Hooks{
                             [this] { checks.RefreshStatus(); },
                             [this](std::uint8_t f) { checks.AppCheck(f); },
                             [this](std::uint8_t f) { checks.CheckLink(f); },
                             [this] { endedAt = state.RunSeconds; },
                         }};

    TickFixture() {
        tickPtr = &tick;
        state.Language = 1;
    }

    // Ticks until RunSeconds is `last`, applying `changes` before the tick they are keyed by.
    void RunTo(int last, const std::map<int, std::function<void()>>& changes = {}) {
        while (state.RunSeconds < last && endedAt == 0) {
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
    EXPECT_EQ(checks.appTicks, (std::vector<int>{55, 115, 175, 235, 295}));
    EXPECT_EQ(checks.hostTicks, (std::vector<int>{50, 170, 290}));
}

TEST_F(TickFixture, OneDayRestartsAtTick86400AfterTheLogLineAndTheReset) {
    state.TimedRestartDays = 1;
    state.RunSeconds = 86398;
    tick.Tick();
    EXPECT_EQ(endedAt, 0);
    EXPECT_EQ(resets, 0);
    tick.Tick();
    EXPECT_EQ(endedAt, 86400);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(box.text(), QStringLiteral("系统定时自动重启!\r\n系统重启...\r\n"));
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

TEST_F(TickFixture, RequestRestartSendsOneResetPerCall) {
    tick.RequestRestart();
    tick.RequestRestart();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(box.text(), QStringLiteral("系统重启...\r\n系统重启...\r\n"));
}

} // namespace
