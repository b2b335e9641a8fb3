/*
 * Each case replays its steps, in order, into a fresh MetricsCollector whose clock is pinned to
 * one Unix time. It then renders the collector's snapshot with metrics_text::Render and checks
 * that whole sample lines are present and that named substrings are absent. It also checks whether
 * the change counter moved. A separate test checks that the steady-clock time of the last feed
 * comes out as Unix time relative to that pinned clock.
 */
#include "metrics/MetricsCollector.h"
#include "metrics/MetricsText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

using End = event::PreviousRunVerdict::End;
using Stage = event::MinerRestart::Stage;

// The fixed Unix time the collector's clock returns, so every time in the text is exact: a start
// of kNow - 60 renders as 1799999940 in NothingYet.
constexpr double kNow = 1800000000.0;

// The last BoardInfo field is left at 0 here; the HID case passes -1 instead.
event::BoardInfo Serial(const char* port, const char* version) {
    return {event::BoardInfo::Transport::Serial, QString::fromLatin1(port),
            QString::fromLatin1(version), 0};
}

// The value defaults to empty, so an outcome without a number can be sent; NoValueNoHashrate uses
// this to show that no hashrate sample appears.
event::CheckOutcome Outcome(const char* check, bool passed,
                            std::optional<double> value = std::nullopt) {
    event::CheckOutcome outcome;
    outcome.check = QString::fromLatin1(check);
    outcome.passed = passed;
    outcome.value = value;
    return outcome;
}

// Only the code varies between calls, and it is what the restart counters are labelled with; the
// ask kind is always Check and the words are fixed.
event::ResetReason Reason(const char* code) {
    return {event::ResetAsk::Check, QString::fromLatin1(code), QStringLiteral("words")};
}

// The stage picks the result label of brindlecove_miner_restarts_total, and the check gives its
// check label.
event::MinerRestart Miner(Stage stage, const char* check) {
    event::MinerRestart restart;
    restart.stage = stage;
    restart.check = QString::fromLatin1(check);
    return restart;
}

// A poll that carries only the set of checks turned on, with every other Polled field at its
// default.
MetricsCollector::Polled ChecksOn(std::set<QString> checks) {
    MetricsCollector::Polled polled;
    polled.checksOn = std::move(checks);
    return polled;
}

// One step of a run as the collector hears it: an event, or a poll of the state.
struct Step {
    // Implicit on purpose, so a case's brace list can mix events and polls. A Polled goes into
    // polled and anything else is wrapped as an event::Event, so exactly one of the two optionals
    // below is set.
    template <class T> Step(T value) {
        if constexpr (std::is_same_v<T, MetricsCollector::Polled>)
            polled = std::move(value);
        else
            heard = event::Event(std::move(value));
    }
    std::optional<event::Event> heard;
    std::optional<MetricsCollector::Polled> polled;
};

// One row of the table: the steps to replay, what the rendered text must and must not hold, and
// whether the change counter should move.
struct CollectorCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<const char*> present; // sample lines the text holds, whole
    std::vector<const char*> absent;  // names or series it must not hold
    bool changed;                     // the steps count as a change for the file
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const CollectorCase& c, std::ostream* os) {
    *os << c.name;
}

class CollectorNumbers : public ::testing::TestWithParam<CollectorCase> {};

TEST_P(CollectorNumbers, AfterTheStepsTheTextSays) {
    const CollectorCase& c = GetParam();
    // Version "4.036", face "service", start a minute before kNow, and a clock that never moves.
    MetricsCollector collector({QStringLiteral("4.036"), QStringLiteral("service"), kNow - 60},
                               [] { return kNow; });
    // Taken after construction, so only the steps themselves count toward the change check.
    const std::uint64_t before = collector.changes();
    // Steps go in listed order; the order matters because a later ChecksOn({}) removes what
    // earlier outcomes set up.
    for (const Step& step : c.steps) {
        if (step.heard)
            collector.Take(*step.heard);
        else
            collector.Poll(*step.polled);
    }
    // present is matched against whole lines split on '\n', while absent is matched as a substring
    // of the full text. This is why FeedsCountedNotEvents lists
    // "brindlecove_last_feed_time_seconds 0\n" with its newline: only that exact value is ruled
    // out.
    const QString text = QString::fromUtf8(metrics_text::Render(collector.Snapshot()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const char* line : c.present)
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\nin\n"
                                                             << text.toStdString();
    for (const char* part : c.absent)
        EXPECT_FALSE(text.contains(QString::fromUtf8(part))) << part << "\nin\n"
                                                             << text.toStdString();
    // NothingYet, FeedsCountedNotEvents and SecondsAloneAreNoChange expect no move; every other
    // case expects one.
    EXPECT_EQ(collector.changes() != before, c.changed);
}

// Read once, when the table is built, so the feeds in FeedsCountedNotEvents carry a steady time
// close to now. Their counts add up, 1 + 3 = 4, and the last feed time must not render as 0.
const auto kFedJustNow = std::chrono::steady_clock::now();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, CollectorNumbers, ::testing::Values(
    CollectorCase{"NothingYet", {},
        {"brindlecove_build_info{face=\"service\",version=\"4.036\"} 1",
         "brindlecove_start_time_seconds 1799999940", "brindlecove_board_up 0",
         "brindlecove_feeds_total 0", "brindlecove_last_feed_time_seconds 0",
         "brindlecove_restart_budget_spent 0", "brindlecove_last_restart_time_seconds 0"},
        {"brindlecove_board_info", "brindlecove_check_up", "brindlecove_previous_run_info",
         "brindlecove_video_cards", "brindlecove_miner_hashrate"}, false},
    CollectorCase{"LinkedSerial", {event::LinkFound{Serial("/dev/ttyUSB0", "1.0105")}},
        {"brindlecove_board_up 1",
         "brindlecove_board_info{board_version=\"1.0105\",port=\"/dev/ttyUSB0\","
         "transport=\"serial\"} 1"}, {}, true},
    CollectorCase{"LinkedHidHasNoPort",
        {event::LinkFound{{event::BoardInfo::Transport::Hid, {}, QStringLiteral("2"), -1}}},
        {"brindlecove_board_info{board_version=\"2\",port=\"\",transport=\"hid\"} 1"}, {}, true},
    CollectorCase{"LinkLostDropsTheBoard",
        {event::LinkFound{Serial("/dev/ttyUSB0", "1")}, event::LinkLost{}},
        {"brindlecove_board_up 0"}, {"brindlecove_board_info"}, true},
    // The feed's thread's feeds come as one event a second, with their count.
    CollectorCase{"FeedsCountedNotEvents",
        {event::FeedSent{kFedJustNow, 1}, event::FeedSent{kFedJustNow, 3}},
        {"brindlecove_feeds_total 4"}, {"brindlecove_last_feed_time_seconds 0\n"}, false},
    CollectorCase{"CheckFailsTwiceThenPasses",
        {ChecksOn({QStringLiteral("host")}), Outcome("host", false), Outcome("host", false),
         Outcome("host", true)},
        {"brindlecove_check_up{check=\"host\"} 1",
         "brindlecove_check_failures_total{check=\"host\"} 2"}, {}, true},
    CollectorCase{"CheckOnWithoutARunIsUp", {ChecksOn({QStringLiteral("app"), QStringLiteral("video")})},
        {"brindlecove_check_up{check=\"app\"} 1", "brindlecove_check_up{check=\"video\"} 1",
         "brindlecove_check_failures_total{check=\"app\"} 0"}, {}, true},
    CollectorCase{"FailingCheckIsDown",
        {ChecksOn({QStringLiteral("process")}), Outcome("process", false)},
        {"brindlecove_check_up{check=\"process\"} 0",
         "brindlecove_check_failures_total{check=\"process\"} 1"}, {}, true},
    // Turned off: no longer up or down, but its failures stay counted.
    CollectorCase{"CheckTurnedOffKeepsItsCount",
        {ChecksOn({QStringLiteral("host")}), Outcome("host", false), ChecksOn({})},
        {"brindlecove_check_failures_total{check=\"host\"} 1"},
        {"brindlecove_check_up{check=\"host\"}"}, true},
    CollectorCase{"RestartsByReason",
        {event::RestartAsked{Reason("card-lost")}, event::RestartAsked{Reason("card-lost")},
         event::RestartAsked{Reason("host-unreachable")},
         event::RestartHeldBack{Reason("app-stopped"), QStringLiteral("budget")},
         event::RestartDry{Reason("schedule")}},
        {"brindlecove_restarts_asked_total{reason=\"card-lost\"} 2",
         "brindlecove_restarts_asked_total{reason=\"host-unreachable\"} 1",
         "brindlecove_restarts_held_back_total{reason=\"app-stopped\"} 1",
         "brindlecove_restarts_dry_total{reason=\"schedule\"} 1"}, {}, true},
    // Asked is the start of a miner restart, not its result.
    CollectorCase{"MinerRestartsByResult",
        {Miner(Stage::Asked, "process"),
         Miner(Stage::Done, "process"),
         Miner(Stage::Failed, "hashrate"),
         Miner(Stage::Dry, "hashrate")},
        {"brindlecove_miner_restarts_total{check=\"process\",result=\"done\"} 1",
         "brindlecove_miner_restarts_total{check=\"hashrate\",result=\"failed\"} 1",
         "brindlecove_miner_restarts_total{check=\"hashrate\",result=\"dry\"} 1"},
        {"result=\"asked\"", "result=\"\""}, true},
    CollectorCase{"PreviousRunRestartedWithItsWords",
        {event::PreviousRunVerdict{End::RestartedByClient, {}, QStringLiteral("a video card was lost, 1 left")}},
        {"brindlecove_previous_run_info{end=\"restarted-by-client\",reason=\"a video card was "
         "lost, 1 left\"} 1"}, {}, true},
    CollectorCase{"PreviousRunSilentHasNoReason",
        {event::PreviousRunVerdict{End::SilentEarlierBoot, {}, QStringLiteral("ignored")}},
        {"brindlecove_previous_run_info{end=\"silent-earlier-boot\",reason=\"\"} 1"}, {}, true},
    CollectorCase{"HashrateWhileItsCheckIsOn",
        {ChecksOn({QStringLiteral("hashrate")}), Outcome("hashrate", false, 0.0),
         Outcome("hashrate", true, 61.25)},
        {"brindlecove_miner_hashrate 61.25"}, {}, true},
    CollectorCase{"HashrateGoneWithItsCheck",
        {ChecksOn({QStringLiteral("hashrate")}), Outcome("hashrate", true, 61.25), ChecksOn({})},
        {}, {"brindlecove_miner_hashrate"}, true},
    CollectorCase{"NoValueNoHashrate",
        {ChecksOn({QStringLiteral("hashrate")}), Outcome("hashrate", false)},
        {}, {"brindlecove_miner_hashrate"}, true},
    CollectorCase{"StateFromThePoll",
        {[] {
            // Every polled field that renders a sample is set at once. The last restart time
            // 1799990000.5 checks that the half second survives into the text.
            MetricsCollector::Polled p;
            p.state = 3;
            p.supervisedSeconds = 86461;
            p.budgetSpent = true;
            p.dryRun = true;
            p.videoCards = MetricsSnapshot::VideoCards{5, 1};
            p.lastRestart = MetricsSnapshot::LastRestart{1799990000.5, QStringLiteral("card-lost"),
                                                         QStringLiteral("check")};
            return p;
        }()},
        {"brindlecove_supervision_state 3", "brindlecove_supervised_seconds 86461",
         "brindlecove_restart_budget_spent 1", "brindlecove_dry_run 1", "brindlecove_video_cards 5",
         "brindlecove_video_cards_lost 1", "brindlecove_last_restart_time_seconds 1799990000.5",
         "brindlecove_last_restart_info{asked=\"check\",reason=\"card-lost\"} 1"}, {}, true},
    // The seconds move every poll: not a change the file is written for at once.
    CollectorCase{"SecondsAloneAreNoChange",
        {[] {
            // Only the seconds move here, and the case expects changes() to stay put even though
            // the sample shows 12.
            MetricsCollector::Polled p;
            p.supervisedSeconds = 12;
            return p;
        }()},
        {"brindlecove_supervised_seconds 12"}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The feed's steady time as Unix time: the feed a second ago reads a second before now.
TEST(CollectorNumbers, LastFeedInUnixTime) {
    // Empty build info is enough, since only the last feed time is read back.
    MetricsCollector collector({}, [] { return kNow; });
    // A feed stamped one second ago on the steady clock; converting it against the pinned Unix
    // clock should give kNow - 1.
    collector.Take(event::FeedSent{std::chrono::steady_clock::now() - std::chrono::seconds(1), 1});
    // The 0.25 s tolerance absorbs the time between the two steady_clock::now() reads, the one
    // here and the one inside the collector.
    EXPECT_NEAR(collector.Snapshot().lastFeedTime, kNow - 1, 0.25);
}

} // namespace
