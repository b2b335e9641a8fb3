/*
 * Builds the plain-text table behind the --history output. HistoryTable walks the records in the
 * order given and counts heartbeats instead of printing them. Each other record becomes one row:
 * its time in `zone`, the uptime from UptimeText, and a description from WhatHappened. Trailing
 * lines report an empty table and the number of hidden heartbeats.
 */
#include "history/HistoryTable.h"

#include "core/TimeStamp.h"

#include <QStringList>

// Whole days go in front, so the hours are taken modulo 24. For example, 273906 s gives 3 days and
// 76 % 24 = 4 hours, 5 minutes and 6 seconds, shown as "3 d 04:05:06". A negative value means
// unknown and gives "?".
QString UptimeText(qint64 seconds) {
    if (seconds < 0)
        return QStringLiteral("?");
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                              .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const qint64 days = seconds / 86400;
    return days > 0 ? QStringLiteral("%1 d %2").arg(days).arg(clock) : clock;
}

namespace {

// Reset leaves the switch with break and is described after it. Every other listed kind returns
// inside the switch.
QString WhatHappened(const HistoryRecord& record) {
    switch (record.kind) {
    case HistoryKind::Start:
        return QStringLiteral("client started");
    case HistoryKind::End:
        return QStringLiteral("client ended cleanly");
    case HistoryKind::Heartbeat:
        return QStringLiteral("alive");
    case HistoryKind::MinerRestart:
        return QStringLiteral("miner restart (%1, %2): %3")
                   .arg(record.check, record.how, record.reason.words) +
               (record.dryRun ? QStringLiteral(" [dry run, not done]") : QString());
    case HistoryKind::Reset:
        break;
    }
    QString text = QStringLiteral("reset (%1, %2): %3")
                       .arg(AskName(record.reason.asked), record.reason.code, record.reason.words);
    // The words give only the count left; which cards went is what the operator goes looking for.
    if (!record.reason.cards.isEmpty())
        text += QStringLiteral(" (lost: %1)").arg(record.reason.cards.join(QStringLiteral(", ")));
    // The markers are appended in a fixed order, and several can show on one row.
    if (record.dryRun)
        text += QStringLiteral(" [dry run, not sent]");
    if (record.heldBack)
        text += QStringLiteral(" [held back]");
    if (record.graceful)
        text += QStringLiteral(" [reboot asked of systemd-logind first]");
    return text;
}

} // namespace

QString HistoryTable(const QList<HistoryRecord>& records, const QTimeZone& zone) {
    // A negative width in QString::arg pads on the right, so the columns are left-aligned. Longer
    // text is not cut and pushes the next column along.
    constexpr int kTimeWidth = 19;
    constexpr int kUptimeWidth = 14;
    QString table = QStringLiteral("%1  %2  %3\n")
                        .arg(QStringLiteral("Local time"), -kTimeWidth)
                        .arg(QStringLiteral("Uptime before"), -kUptimeWidth)
                        .arg(QStringLiteral("What"));
    int heartbeats = 0;
    int rows = 0;
    for (const HistoryRecord& record : records) {
        if (record.kind == HistoryKind::Heartbeat) {
            ++heartbeats;
            continue;
        }
        ++rows;
        table += QStringLiteral("%1  %2  %3\n")
                     .arg(TimeStampText(record.time.toTimeZone(zone)), -kTimeWidth)
                     .arg(UptimeText(record.uptimeSeconds), -kUptimeWidth)
                     .arg(WhatHappened(record));
    }
    // This catches both an empty list and a list that holds only heartbeats.
    if (rows == 0)
        table += QStringLiteral("(no starts, resets or ends on record)\n");
    if (heartbeats > 0)
        table += QStringLiteral("%1 heartbeat records not shown\n").arg(heartbeats);
    return table;
}
