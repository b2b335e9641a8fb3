#pragma once

#include "core/EventSink.h"
#include "core/Events.h"
#include "core/LogBox.h"
#include "core/MonitorState.h"
#include "core/SaidOnce.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The one way to record an event: its line (if it makes one) in the log box and time-stamped in
// RunLog.txt, then the event to every listener.
class RunLog {
public:
    static constexpr qint64 kMaxFileBytes = 65500;
    static constexpr int kMaxBoxChars = 10240;

    using Clock = std::function<QDateTime()>;

    RunLog(
        MonitorState& state, LogBox& box, QString filePath,
        Clock clock = [] { return QDateTime::currentDateTime(); });

    void Write(const event::Event& event);
    // The line alone, as the event's words have it.
    void WriteLog(const QString& message, event::Severity severity = event::Severity::Info);
    // The line in the log box only, not in RunLog.txt; the listeners hear it as any other.
    void Show(const event::Event& event);
    // Everything written passes here after its line.
    event::EventSink& events() { return events_; }
    // Pushes the last line to the disk, as a hard reset would drop what the kernel holds: the
    // file that holds it, or the folder when the size limit took the file.
    void SyncToDisk();
    // The Clear button: empties the box only.
    void Clear();

    const QString& filePath() const { return filePath_; }
    LogBox& box() { return box_; }

private:
    void reportFileProblem(const QString& what);

    MonitorState& state_;
    LogBox& box_;
    QString filePath_;
    Clock clock_;
    SaidOnce fileProblem_;
    event::EventSink events_;
    bool lineFileDeleted_ = false;
};
