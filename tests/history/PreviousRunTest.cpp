#include "history/PreviousRun.h"
#include "HistoryFixtures.h"
#include "history/ResetHistory.h"
#include "support/LinuxFiles.h"

#include <gtest/gtest.h>

namespace {

// A history file as the previous run left it → the run log line at this start.
struct VerdictCase {
    const char* name;
    QList<HistoryRecord> file;
    QString currentBoot;
    const char* english;
    const char* chinese;
};

class PreviousRunTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(PreviousRunTest, SaysHowThePreviousRunEnded) {
    const VerdictCase& c = GetParam();
    TempHome folder;
    ResetHistory history(folder.path(), LinuxFiles());
    QString error;
    for (const HistoryRecord& record : c.file)
        ASSERT_TRUE(history.Append(record, &error)) << error.toStdString();
    QList<HistoryRecord> records;
    ASSERT_TRUE(history.Read(&records, &error));
    const PreviousRun run = JudgePreviousRun(records, c.currentBoot);
    const QTimeZone beijing(8 * 3600);
    EXPECT_EQ(PreviousRunLine(run, 0, beijing), QString::fromUtf8(c.english));
    EXPECT_EQ(PreviousRunLine(run, 1, beijing), QString::fromUtf8(c.chinese));
}

const HistoryRecord kStart = Rec(HistoryKind::Start, "2026-12-01T00:00:00Z");
const HistoryRecord kBeat = Rec(HistoryKind::Heartbeat, "2026-12-01T03:20:00Z");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PreviousRunTest, ::testing::Values(
    VerdictCase{"NoHistory", {}, kBootB,
        "Previous run: none on record (first run)",
        "上次运行：无记录（首次运行）"},
    VerdictCase{"RestartedByACheck",
        {kStart, kBeat, Reset("2026-12-01T03:25:00Z", ResetAsk::Check)}, kBootB,
        "Previous run: the client restarted the PC at 2026-12-01 11:25:00: the window \"miner\" "
        "does not answer",
        "上次运行：本程序于 2026-12-01 11:25:00 重启了电脑：the window \"miner\" does not answer"},
    VerdictCase{"GracefulRebootThenTheStopSignal",
        {kStart, Graceful(Reset("2026-12-01T03:25:00Z", ResetAsk::Schedule, kBootA, "every 7 days")),
         Rec(HistoryKind::End, "2026-12-01T03:25:04Z")}, kBootB,
        "Previous run: the client restarted the PC at 2026-12-01 11:25:00: every 7 days",
        "上次运行：本程序于 2026-12-01 11:25:00 重启了电脑：every 7 days"},
    VerdictCase{"ResetNowThenHeartbeatsNotCounted",
        {kStart, Reset("2026-12-01T03:00:00Z", ResetAsk::ResetNow, kBootA, "Manual Restart!"),
         kBeat}, kBootB,
        "Previous run: the client restarted the PC at 2026-12-01 11:00:00: Manual Restart!",
        "上次运行：本程序于 2026-12-01 11:00:00 重启了电脑：Manual Restart!"},
    VerdictCase{"ResetSentButStillTheSameBoot",
        {kStart, Reset("2026-12-01T03:25:00Z", ResetAsk::Check)}, kBootA,
        "Previous run: the client asked for a restart at 2026-12-01 11:25:00 (the window "
        "\"miner\" does not answer), but the PC did not restart",
        "上次运行：本程序于 2026-12-01 11:25:00 要求重启（the window \"miner\" does not answer），"
        "但电脑没有重启"},
    VerdictCase{"EndedCleanly",
        {kStart, kBeat, Rec(HistoryKind::End, "2026-12-01T04:00:00Z")}, kBootB,
        "Previous run: ended cleanly at 2026-12-01 12:00:00",
        "上次运行：于 2026-12-01 12:00:00 正常结束"},
    VerdictCase{"ResetOfAnEarlierRunDoesNotCount",
        {Rec(HistoryKind::Start, "2026-11-30T00:00:00Z", kBootB),
         Reset("2026-11-30T01:00:00Z", ResetAsk::Check, kBootB),
         kStart, Rec(HistoryKind::End, "2026-12-01T04:00:00Z")}, kBootB,
        "Previous run: ended cleanly at 2026-12-01 12:00:00",
        "上次运行：于 2026-12-01 12:00:00 正常结束"},
    VerdictCase{"SilentOnAnEarlierBoot", {kStart, kBeat}, kBootB,
        "Previous run: ended without a restart by the client or a clean end, on an earlier boot: "
        "the board's time-out, a power cut or a kernel crash; last known alive at 2026-12-01 "
        "11:20:00",
        "上次运行：既未由本程序重启也未正常结束，之后电脑重新启动过：看门狗超时、断电或内核崩溃；"
        "最后确认运行于 2026-12-01 11:20:00"},
    VerdictCase{"DryRunAndHeldBackAreOnlySignsOfLife",
        {kStart, DryRun(Reset("2026-12-01T03:00:00Z", ResetAsk::Check)),
         HeldBack(Reset("2026-12-01T03:30:00Z", ResetAsk::Check))}, kBootB,
        "Previous run: ended without a restart by the client or a clean end, on an earlier boot: "
        "the board's time-out, a power cut or a kernel crash; last known alive at 2026-12-01 "
        "11:30:00",
        "上次运行：既未由本程序重启也未正常结束，之后电脑重新启动过：看门狗超时、断电或内核崩溃；"
        "最后确认运行于 2026-12-01 11:30:00"},
    VerdictCase{"AMinerRestartIsOnlyASignOfLife",
        {kStart, MinerRestarted("2026-12-01T03:40:00Z")}, kBootB,
        "Previous run: ended without a restart by the client or a clean end, on an earlier boot: "
        "the board's time-out, a power cut or a kernel crash; last known alive at 2026-12-01 "
        "11:40:00",
        "上次运行：既未由本程序重启也未正常结束，之后电脑重新启动过：看门狗超时、断电或内核崩溃；"
        "最后确认运行于 2026-12-01 11:40:00"},
    VerdictCase{"StartOnlyWithAnUnreadableBootIdNow", {kStart}, QString(),
        "Previous run: ended without a restart by the client or a clean end, on an earlier boot: "
        "the board's time-out, a power cut or a kernel crash; last known alive at 2026-12-01 "
        "08:00:00",
        "上次运行：既未由本程序重启也未正常结束，之后电脑重新启动过：看门狗超时、断电或内核崩溃；"
        "最后确认运行于 2026-12-01 08:00:00"},
    VerdictCase{"KilledOnThisBoot", {kStart, kBeat}, kBootA,
        "Previous run: stopped without a clean end on this boot (killed or crashed); last known "
        "alive at 2026-12-01 11:20:00",
        "上次运行：未正常结束（被终止或崩溃），电脑未重启；最后确认运行于 2026-12-01 11:20:00"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
