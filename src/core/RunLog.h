#pragma once

#include "core/LogBox.h"
#include "core/MonitorState.h"
#include "core/SaidOnce.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The one way to record an event: a line in the log box and a time-stamped line in RunLog.txt.
class RunLog {
public:
    static constexpr qint64 kMaxFileBytes = 65500;
    static constexpr int kMaxBoxChars = 10240;

    using Clock = std::function<QDateTime()>;

    RunLog(
        MonitorState& state, LogBox& box, QString filePath,
        Clock clock = [] { return QDateTime::currentDateTime(); });

    void WriteLog(const QString& message);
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
    bool lineFileDeleted_ = false;
};
