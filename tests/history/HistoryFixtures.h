#pragma once

#include "history/HistoryRecord.h"
#include "support/ProcTree.h"

inline const QString kBootA = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000000");
inline const QString kBootB = QStringLiteral("bbbbbbbb-0000-0000-0000-000000000000");

inline QDateTime Utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

inline HistoryRecord Rec(HistoryKind kind, const char* time, const QString& boot = kBootA,
                         qint64 uptime = 60) {
    HistoryRecord record;
    record.kind = kind;
    record.time = Utc(time);
    record.bootId = boot;
    record.uptimeSeconds = uptime;
    return record;
}

inline HistoryRecord Reset(const char* time, ResetAsk asked, const QString& boot = kBootA,
                           const char* words = "the window \"miner\" does not answer") {
    HistoryRecord record = Rec(HistoryKind::Reset, time, boot);
    record.reason = {asked, QStringLiteral("app-stopped"), QString::fromUtf8(words)};
    record.board = {QStringLiteral("HID"), QStringLiteral("1.2")};
    return record;
}

inline HistoryRecord DryRun(HistoryRecord record) {
    record.dryRun = true;
    return record;
}

inline HistoryRecord HeldBack(HistoryRecord record) {
    record.heldBack = true;
    return record;
}

inline HistoryRecord Graceful(HistoryRecord record) {
    record.graceful = true;
    return record;
}

inline HistoryRecord MinerRestarted(const char* time, const char* how = "xmrig.service") {
    HistoryRecord record = Rec(HistoryKind::MinerRestart, time);
    record.check = QStringLiteral("hashrate");
    record.how = QString::fromUtf8(how);
    record.reason.words = QStringLiteral("hashrate 0 < 1 (3 times)");
    return record;
}
