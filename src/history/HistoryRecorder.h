#pragma once

#include "core/EventSink.h"
#include "core/IoWorker.h"
#include "history/ResetHistory.h"
#include "platform/BootInfo.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// Writes the reset history as the client runs: the start, a heartbeat while it runs, the resets,
// the clean end. Stamps each record with the time, the boot id and the uptime, keeps the records
// for the restart budget, and says each distinct failure once in the run log. With an I/O worker
// the records are written on its thread; a failure is said at the next record, Tick or
// WaitWritten.
class HistoryRecorder {
public:
    using Clock = std::function<QDateTime()>;
    using Log = event::Log;

    // Often enough to date a silent end, rare enough not to wear the disk.
    static constexpr qint64 kHeartbeatSeconds = 600;

    HistoryRecorder(ResetHistory& history, platform::BootInfo& boot, Clock clock, Log log,
                    IoWorker* io = nullptr);

    // The records read from the file at construction, then this run's (also those the disk
    // refused). Before RecordStart they tell how the previous run ended.
    const QList<HistoryRecord>& records() const { return records_; }
    QString bootId();

    // Why the file could not be read at construction; empty once it has been read. The earlier
    // runs' resets are unknown while it is not.
    const QString& readProblem() const { return readProblem_; }
    // Tries the file again after a failed read; true once it has been read.
    bool ReadAgain();

    // Each returns whether the record reached the disk; with a worker, whether it was queued.
    bool RecordStart();
    bool RecordEnd();
    bool RecordReset(const ResetReason& reason, const BoardLink& board, bool dryRun, bool heldBack,
                     bool graceful);
    // A miner restart asked (or, in a dry run, said): no reset, never counted against the budget.
    bool RecordMinerRestart(const event::MinerRestart& restart);
    // The owner's one-second timer: a heartbeat once kHeartbeatSeconds ticks and as many seconds
    // of the clock have passed since the last record of this run, or the clock was set back.
    void Tick();
    // Waits until the records so far are on the disk, no later than `until`.
    bool WaitWritten(IoWorker::Deadline until);

private:
    struct Problems;

    void sayProblems();
    HistoryRecord stamped(HistoryKind kind);
    bool append(const HistoryRecord& record);
    void say(const QString& problem, event::Severity severity);

    ResetHistory& history_;
    platform::BootInfo& boot_;
    Clock clock_;
    Log log_;
    IoWorker* io_;
    std::shared_ptr<Problems> problems_;
    IoWorker::Ticket lastTicket_ = 0;
    bool lastDropped_ = false;
    QList<HistoryRecord> records_;
    QString readProblem_;
    // Milliseconds since the epoch: a reading of the clock then turns only its own time into them.
    std::optional<qint64> lastWritten_;
    qint64 ticksSinceWritten_ = 0;
    QSet<QString> said_;
};
