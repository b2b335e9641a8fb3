#pragma once

#include "history/HistoryRecord.h"
#include "support/TempHome.h"

#include <QDir>

// A /proc tree in a temporary folder whose boot id and uptime a test sets.
class ProcTree {
public:
    ProcTree() {
        QDir().mkpath(dir_.file(QStringLiteral("sys/kernel/random")));
        Boot(QStringLiteral("11111111-1111-1111-1111-111111111111"), 100);
    }
    void Boot(const QString& id, qint64 uptime) {
        dir_.write(QStringLiteral("sys/kernel/random/boot_id"), id.toLatin1() + '\n');
        Uptime(uptime);
    }
    void Uptime(qint64 seconds) {
        dir_.write(QStringLiteral("uptime"), QByteArray::number(seconds) + ".25 80.00\n");
    }
    QString root() const { return dir_.path(); }

private:
    TempHome dir_;
};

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
