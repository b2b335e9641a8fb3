#include "history/HistoryRecorder.h"

#include <mutex>

// Failures met on the worker's thread, for the recorder's own to say.
struct HistoryRecorder::Problems {
    std::mutex mutex;
    QStringList lines;
};

HistoryRecorder::HistoryRecorder(ResetHistory& history, platform::BootInfo& boot, Clock clock,
                                 Log log, IoWorker* io)
    : history_(history), boot_(boot), clock_(std::move(clock)), log_(std::move(log)), io_(io),
      problems_(std::make_shared<Problems>()) {
    for (const QString& problem : history_.RemoveLeftovers())
        say(QStringLiteral("cannot remove the leftover file ") + problem, event::Severity::Warning);
    if (!history_.Read(&records_, &readProblem_))
        say(readProblem_, event::Severity::Error);
}

bool HistoryRecorder::ReadAgain() {
    if (readProblem_.isEmpty())
        return true;
    QList<HistoryRecord> earlier;
    QString error;
    if (!history_.Read(&earlier, &error))
        return false;
    readProblem_.clear();
    // This run's records may now be in the file too: counted twice rather than missed.
    records_ = earlier + records_;
    if (records_.size() > ResetHistory::kMaxRecords)
        records_.remove(0, records_.size() - ResetHistory::kMaxRecords);
    return true;
}

QString HistoryRecorder::bootId() {
    QString error;
    const QString id = boot_.BootId(&error);
    if (id.isEmpty())
        say(QStringLiteral("no boot id: ") + error, event::Severity::Warning);
    return id;
}

bool HistoryRecorder::RecordStart() {
    return append(stamped(HistoryKind::Start));
}

bool HistoryRecorder::RecordEnd() {
    return append(stamped(HistoryKind::End));
}

bool HistoryRecorder::RecordReset(const ResetReason& reason, const BoardLink& board, bool dryRun,
                                  bool heldBack, bool graceful) {
    HistoryRecord record = stamped(HistoryKind::Reset);
    record.reason = reason;
    record.board = board;
    record.dryRun = dryRun;
    record.heldBack = heldBack;
    record.graceful = graceful;
    return append(record);
}

bool HistoryRecorder::RecordMinerRestart(const event::MinerRestart& restart) {
    HistoryRecord record = stamped(HistoryKind::MinerRestart);
    record.check = restart.check;
    record.how = restart.how;
    record.reason.words = restart.seen;
    record.dryRun = restart.stage == event::MinerRestart::Stage::Dry;
    return append(record);
}

void HistoryRecorder::Tick() {
    sayProblems();
    // Local time costs a time-zone lookup: read only once a heartbeat's seconds have ticked.
    if (lastWritten_ && ++ticksSinceWritten_ < kHeartbeatSeconds)
        return;
    const qint64 now = clock_().toMSecsSinceEpoch();
    // A clock set back starts the count again rather than waiting for the old time.
    const bool due =
        !lastWritten_ || *lastWritten_ > now || (now - *lastWritten_) / 1000 >= kHeartbeatSeconds;
    if (due)
        append(stamped(HistoryKind::Heartbeat));
}

HistoryRecord HistoryRecorder::stamped(HistoryKind kind) {
    HistoryRecord record;
    record.kind = kind;
    record.time = clock_().toUTC();
    record.bootId = bootId();
    QString error;
    if (const std::optional<qint64> uptime = boot_.SecondsSinceBoot(&error))
        record.uptimeSeconds = *uptime;
    else
        say(QStringLiteral("no uptime: ") + error, event::Severity::Warning);
    return record;
}

bool HistoryRecorder::append(const HistoryRecord& record) {
    // Tried again only a heartbeat later when the disk fails.
    lastWritten_ = clock_().toMSecsSinceEpoch();
    ticksSinceWritten_ = 0;
    records_.append(record);
    if (records_.size() > ResetHistory::kMaxRecords)
        records_.remove(0, records_.size() - ResetHistory::kMaxRecords);
    sayProblems();
    if (io_) {
        // The history outlives the worker's jobs: its owner stops the worker before it goes.
        lastTicket_ = io_->Post(QStringLiteral("the reset history"),
                                [&history = history_, record, problems = problems_] {
                                    QString error;
                                    if (!history.Append(record, &error)) {
                                        const std::lock_guard lock(problems->mutex);
                                        problems->lines << error;
                                    }
                                });
        lastDropped_ = lastTicket_ == 0;
        return !lastDropped_;
    }
    QString error;
    bool written = false;
    if (!history_.Append(record, &error, &written))
        say(error, event::Severity::Error);
    return written;
}

bool HistoryRecorder::WaitWritten(IoWorker::Deadline until) {
    const bool written =
        !io_ || (!lastDropped_ && (lastTicket_ == 0 || io_->WaitFor(lastTicket_, until)));
    sayProblems();
    return written;
}

void HistoryRecorder::sayProblems() {
    QStringList lines;
    {
        const std::lock_guard lock(problems_->mutex);
        lines = std::exchange(problems_->lines, {});
    }
    for (const QString& line : lines)
        say(line, event::Severity::Error);
}

void HistoryRecorder::say(const QString& problem, event::Severity severity) {
    if (said_.contains(problem))
        return;
    said_.insert(problem);
    if (log_)
        log_(event::FileProblem{history_.filePath(), problem, severity,
                                event::FileProblem::Owner::ResetHistory});
}
