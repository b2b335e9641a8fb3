#include "history/HistoryTable.h"
#include "HistoryFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryTable, OneRowPerStartResetAndEndInLocalTime) {
    HistoryRecord check = Reset("2026-12-01T03:25:00Z", ResetAsk::Check);
    check.uptimeSeconds = 3 * 86400 + 4 * 3600 + 5 * 60 + 6;
    HistoryRecord now =
        Reset("2026-12-01T04:00:00Z", ResetAsk::ResetNow, kBootB, "Manual Restart!");
    now.reason.code = QStringLiteral("reset-now");
    now.uptimeSeconds = 59;
    HistoryRecord unknownUptime = Rec(HistoryKind::End, "2026-12-01T05:00:00Z", kBootB, -1);
    const QList<HistoryRecord> records{
        Rec(HistoryKind::Start, "2026-12-01T00:00:00Z", kBootA, 30),
        Rec(HistoryKind::Heartbeat, "2026-12-01T00:10:00Z"),
        check,
        DryRun(Reset("2026-12-01T03:30:00Z", ResetAsk::Schedule, kBootB, "every 7 days")),
        HeldBack(Graceful(Reset("2026-12-01T03:40:00Z", ResetAsk::Check, kBootB))),
        now,
        MinerRestarted("2026-12-01T04:05:00Z"),
        DryRun(MinerRestarted("2026-12-01T04:06:00Z", "/opt/rig/restart-miner")),
        Rec(HistoryKind::Heartbeat, "2026-12-01T04:10:00Z"),
        unknownUptime};
    EXPECT_EQ(HistoryTable(records, QTimeZone(8 * 3600)),
              QStringLiteral(
                  "Local time           Uptime before   What\n"
                  "2026-12-01 08:00:00  00:00:30        client started\n"
                  "2026-12-01 11:25:00  3 d 04:05:06    reset (check, app-stopped): the window "
                  "\"miner\" does not answer\n"
                  "2026-12-01 11:30:00  00:01:00        reset (schedule, app-stopped): every 7 "
                  "days [dry run, not sent]\n"
                  "2026-12-01 11:40:00  00:01:00        reset (check, app-stopped): the window "
                  "\"miner\" does not answer [held back] [reboot asked of systemd-logind first]\n"
                  "2026-12-01 12:00:00  00:00:59        reset (reset-now, reset-now): Manual "
                  "Restart!\n"
                  "2026-12-01 12:05:00  00:01:00        miner restart (hashrate, xmrig.service): "
                  "hashrate 0 < 1 (3 times)\n"
                  "2026-12-01 12:06:00  00:01:00        miner restart (hashrate, "
                  "/opt/rig/restart-miner): hashrate 0 < 1 (3 times) [dry run, not done]\n"
                  "2026-12-01 13:00:00  ?               client ended cleanly\n"
                  "2 heartbeat records not shown\n"));
}

// The record carries which cards went; the words only say how many are left.
TEST(HistoryTable, ALostCardsResetNamesTheCardsBeforeItsTags) {
    HistoryRecord one =
        Reset("2026-12-01T03:25:00Z", ResetAsk::Check, kBootA, "a video card was lost, 3 left");
    one.reason.code = QStringLiteral("card-lost");
    one.reason.cards = {QStringLiteral("0000:03:00.0")};
    HistoryRecord two = DryRun(
        Reset("2026-12-01T03:30:00Z", ResetAsk::Check, kBootA, "a video card was lost, 2 left"));
    two.reason.code = QStringLiteral("card-lost");
    two.reason.cards = {QStringLiteral("0000:03:00.0"), QStringLiteral("0000:0a:00.0")};
    EXPECT_EQ(HistoryTable({one, two}, QTimeZone(0)),
              QStringLiteral("Local time           Uptime before   What\n"
                             "2026-12-01 03:25:00  00:01:00        reset (check, card-lost): a "
                             "video card was lost, 3 left (lost: 0000:03:00.0)\n"
                             "2026-12-01 03:30:00  00:01:00        reset (check, card-lost): a "
                             "video card was lost, 2 left (lost: 0000:03:00.0, 0000:0a:00.0) "
                             "[dry run, not sent]\n"));
}

TEST(HistoryTable, AnEmptyHistorySaysSo) {
    EXPECT_EQ(HistoryTable({}, QTimeZone(0)),
              QStringLiteral("Local time           Uptime before   What\n"
                             "(no starts, resets or ends on record)\n"));
}

} // namespace
