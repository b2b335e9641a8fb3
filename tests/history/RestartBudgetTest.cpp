/*
 * Table-driven tests of CheckRestartBudget, which takes a reset history, the current time and a
 * MaxRestartsPerDay limit. It returns whether a check's reset may go out now, how many counted
 * resets lie in the last 24 hours, and when the budget frees again. Every BudgetCase row runs
 * through the one parametrised test, which compares all three results. The rows cover a zero
 * limit, which record kinds count, boot-id changes inside the window, and a clock set back or
 * forward behind the records.
 */
#include "history/RestartBudget.h"
#include "HistoryFixtures.h"

#include <gtest/gtest.h>

namespace {

// Histories × MaxRestartsPerDay → may a check's reset go out now.
struct BudgetCase {
    // Row label, used as the gtest name, so it must stay a valid identifier and be unique across
    // rows.
    const char* name;
    // History in file order; later rows use that order to date records that lie ahead of kNow.
    QList<HistoryRecord> records;
    // 0 turns the limit off: the first row expects a free budget with nothing counted, despite
    // three resets.
    int maxPerDay;
    // Expected CheckRestartBudget().mayRestart.
    bool mayRestart;
    // Expected count of resets that fall in the window, even when it is above maxPerDay.
    int used;
    const char* freesAt; // nullptr: not spent
};

// Fixed "now" for every row, so each row's dates are read against noon on this day.
const QDateTime kNow = Utc("2026-12-02T12:00:00Z");

class RestartBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

// Each row builds its expected freesAt from text; a null freesAt must match a default, invalid
// QDateTime.
TEST_P(RestartBudgetTest, CountsChecksAndTheScheduleOfTheLast24Hours) {
    const BudgetCase& c = GetParam();
    // The call takes no boot id, so a boot change inside the window must not reset the count.
    const RestartBudget budget = CheckRestartBudget(c.records, kNow, c.maxPerDay);
    EXPECT_EQ(budget.mayRestart, c.mayRestart);
    EXPECT_EQ(budget.used, c.used);
    // Example: with kCheck1, kSched2 and kCheck3 and a limit of 1, two resets must leave before
    // used drops below 1, so the budget frees 24 h after kCheck3 (next day 11:00), not after
    // kCheck1.
    EXPECT_EQ(budget.freesAt, c.freesAt ? Utc(c.freesAt) : QDateTime());
}

// Shared records at 01:00, 05:00 and 11:00 today, split over two boots; with a limit of 3 all
// three count, and the budget frees when the 01:00 one turns 24 h old.
const HistoryRecord kCheck1 = Reset("2026-12-02T01:00:00Z", ResetAsk::Check, kBootA);
const HistoryRecord kSched2 = Reset("2026-12-02T05:00:00Z", ResetAsk::Schedule, kBootB);
const HistoryRecord kCheck3 = Reset("2026-12-02T11:00:00Z", ResetAsk::Check, kBootB);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, RestartBudgetTest, ::testing::Values(
    BudgetCase{"NoLimitWhateverTheHistory", {kCheck1, kSched2, kCheck3}, 0, true, 0, nullptr},
    BudgetCase{"EmptyHistory", {}, 1, true, 0, nullptr},
    BudgetCase{"OneLeftAcrossABootIdChange", {kCheck1, kSched2}, 3, true, 2, nullptr},
    BudgetCase{"SpentAcrossABootIdChange", {kCheck1, kSched2, kCheck3}, 3, false, 3,
               "2026-12-03T01:00:00Z"},
    BudgetCase{"SpentTwiceOverFreesWhenEnoughHaveLeft", {kCheck1, kSched2, kCheck3}, 1, false, 3,
               "2026-12-03T11:00:00Z"},
    BudgetCase{"OlderThan24HoursFreed",
               {Reset("2026-12-01T11:59:59Z", ResetAsk::Check), Reset("2026-12-01T12:00:00Z",
                ResetAsk::Check), kCheck3}, 2, true, 1, nullptr},
    BudgetCase{"ResetNowAndTestButtonsNotCounted",
               {Reset("2026-12-02T02:00:00Z", ResetAsk::ResetNow),
                Reset("2026-12-02T03:00:00Z", ResetAsk::TestButton), kCheck3}, 2, true, 1,
               nullptr},
    BudgetCase{"DryRunsAndHeldBackNotCounted",
               {DryRun(kCheck1), HeldBack(kSched2), kCheck3}, 2, true, 1, nullptr},
    BudgetCase{"GracefulRebootsCounted", {Graceful(kCheck1), Graceful(kSched2)}, 2, false, 2,
               "2026-12-03T01:00:00Z"},
    BudgetCase{"StartsEndsAndHeartbeatsNotCounted",
               {Rec(HistoryKind::Start, "2026-12-02T01:00:00Z"),
                Rec(HistoryKind::Heartbeat, "2026-12-02T01:10:00Z"),
                Rec(HistoryKind::End, "2026-12-02T01:20:00Z")}, 1, true, 0, nullptr},
    BudgetCase{"MinerRestartsNotCounted",
               {MinerRestarted("2026-12-02T02:00:00Z"), MinerRestarted("2026-12-02T03:00:00Z"),
                kCheck3}, 2, true, 1, nullptr},
    // The clock set back behind the recorded resets: they count as recent, and free within 24
    // hours of now, or of the first record written after them, whatever their own date.
    BudgetCase{"LaterThanNowCounted", {Reset("2026-12-02T12:00:01Z", ResetAsk::Check)}, 1,
               false, 1, "2026-12-03T12:00:00Z"},
    BudgetCase{"ClockSetBack3Hours",
               {Reset("2026-12-02T14:00:00Z", ResetAsk::Check),
                Reset("2026-12-02T15:00:00Z", ResetAsk::Schedule)}, 2, false, 2,
               "2026-12-03T12:00:00Z"},
    BudgetCase{"ClockSetBack1Day",
               {Reset("2026-12-03T11:00:00Z", ResetAsk::Check),
                Reset("2026-12-03T12:00:00Z", ResetAsk::Check)}, 2, false, 2,
               "2026-12-03T12:00:00Z"},
    BudgetCase{"ClockSetBack30Days",
               {Reset("2027-01-01T12:00:00Z", ResetAsk::Check),
                Reset("2027-01-01T12:05:00Z", ResetAsk::Check)}, 2, false, 2,
               "2026-12-03T12:00:00Z"},
    BudgetCase{"AYearAheadDatedByTheHeartbeatWrittenAfterIt",
               {Reset("2027-12-02T12:00:00Z", ResetAsk::Check),
                Rec(HistoryKind::Heartbeat, "2026-12-02T09:00:00Z")}, 1, false, 1,
               "2026-12-03T09:00:00Z"},
    BudgetCase{"AYearAheadFreedWhenTheRecordAfterItIsADayOld",
               {Reset("2027-12-02T12:00:00Z", ResetAsk::Check),
                Rec(HistoryKind::Start, "2026-12-01T11:00:00Z")}, 1, true, 0, nullptr},
    // A clock that came up wrong (a flat board battery) and was put right later: the resets
    // before it keep their own dates.
    BudgetCase{"AnEarlyClockAfterItDoesNotFreeAPastReset",
               {kCheck3, Rec(HistoryKind::Start, "2000-01-01T00:00:30Z")}, 1, false, 1,
               "2026-12-03T11:00:00Z"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
