#pragma once

#include "core/EventSink.h"
#include "core/Events.h"
#include "core/IoWorker.h"
#include "core/LogBox.h"
#include "core/MonitorState.h"
#include "core/SaidOnce.h"
#include "platform/FileSync.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The one way to record an event: its line (if it makes one) in the log box and time-stamped in
// RunLog.txt, then the event to every listener. With an I/O worker the file is written on its
// thread and the caller never waits on the disk; without one (the command-line tools) in the
// caller.
class RunLog {
public:
    static constexpr qint64 kMaxFileBytes = 65500;
    static constexpr int kMaxBoxChars = 10240;
    // How long SyncToDisk waits for the worker outside a bound set by WaitsUntil.
    static constexpr std::chrono::milliseconds kSyncWait{2000};

    using Clock = std::function<QDateTime()>;
    using Deadline = IoWorker::Deadline;

    RunLog(
        MonitorState& state, LogBox& box, QString filePath,
        std::shared_ptr<const platform::FileSync> files,
        Clock clock = [] { return QDateTime::currentDateTime(); }, IoWorker* io = nullptr);

    void Write(const event::Event& event);
    // The line alone, as the event's words have it.
    void WriteLog(const QString& message, event::Severity severity = event::Severity::Info);
    // The line in the log box only, not in RunLog.txt; the listeners hear it as any other.
    void Show(const event::Event& event);
    // Everything written passes here after its line.
    event::EventSink& events() { return events_; }
    // Pushes the last line to the disk, as a hard reset would drop what the kernel holds: the
    // file that holds it, or the folder when the size limit took the file. With a worker, waits
    // for it no longer than the bound in force; past it the log says what is not yet on the disk,
    // and it is false.
    bool SyncToDisk();
    // Passes on what the worker met since the last call: a file problem (once), dropped writes.
    void Poll();
    // The Clear button: empties the box only.
    void Clear();

    // Within its scope every wait of SyncToDisk ends by `until`: the bound of a reset in total.
    class WaitsUntil {
    public:
        WaitsUntil(RunLog& log, Deadline until);
        ~WaitsUntil();
        WaitsUntil(const WaitsUntil&) = delete;
        WaitsUntil& operator=(const WaitsUntil&) = delete;

    private:
        RunLog& log_;
        std::optional<Deadline> before_;
    };

    const QString& filePath() const { return filePath_; }
    LogBox& box() { return box_; }

private:
    struct Disk;

    IoWorker::Ticket run(const QString& what, IoWorker::Job job);
    void reportFileProblem(const QString& what);

    MonitorState& state_;
    LogBox& box_;
    QString filePath_;
    Clock clock_;
    IoWorker* io_;
    // What the worker's jobs share with the log; held by them too, so a job outlives nothing.
    std::shared_ptr<Disk> disk_;
    std::optional<Deadline> bound_;
    SaidOnce fileProblem_;
    event::EventSink events_;
};
