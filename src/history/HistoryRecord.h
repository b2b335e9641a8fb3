#pragma once

#include "core/Events.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Who asked for a reset and why, as the asker gave it.
using ResetAsk = event::ResetAsk;
using ResetReason = event::ResetReason;

// How the board was linked when the reset went out.
struct BoardLink {
    QString link; // "HID", a serial port's device name, or empty while none is linked
    QString version;
};

// MinerRestart: the miner restarted before the PC; never counts as a reset.
enum class HistoryKind { Reset, Start, End, Heartbeat, MinerRestart };

// One line of ResetHistory.jsonl.
struct HistoryRecord {
    HistoryKind kind = HistoryKind::Heartbeat;
    QDateTime time;            // UTC
    QString bootId;            // empty when it could not be read
    qint64 uptimeSeconds = -1; // -1 when it could not be read
    // Reset records only.
    ResetReason reason;
    BoardLink board;
    bool dryRun = false;
    bool heldBack = false;
    bool graceful = false; // logind was asked to reboot first
    // Miner restart records: the check whose count ran out and how the miner was restarted (its
    // unit, or its command as written); what the check saw is reason.words, a dry run dryRun.
    QString check;
    QString how;

    // A reset that went out (or was handed to logind): not a dry run, not held back.
    bool isSentReset() const { return kind == HistoryKind::Reset && !dryRun && !heldBack; }
};

QString AskName(ResetAsk asked);
QString KindName(HistoryKind kind);

// The record as one JSON object on one line, '\n' included.
QByteArray RecordLine(const HistoryRecord& record);
// Nothing for a line that is no record: a line torn by a power cut, or not JSON at all.
std::optional<HistoryRecord> ParseRecordLine(const QByteArray& line);
