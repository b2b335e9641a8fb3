#include "core/RunLog.h"

#include "core/EventText.h"
#include "core/Language.h"
#include "core/TimeStamp.h"
#include "platform/linux/FileSync.h"

#include <QFile>
#include <QFileInfo>

RunLog::RunLog(MonitorState& state, LogBox& box, QString filePath, Clock clock)
    : state_(state), box_(box), filePath_(std::move(filePath)), clock_(std::move(clock)) {}

void RunLog::Write(const event::Event& event) {
    const QString line = event::LogLine(event, state_.Language);
    if (!line.isEmpty())
        WriteLog(line, event::SeverityOf(event));
    events_.Emit(event);
}

void RunLog::Show(const event::Event& event) {
    const QString line = event::LogLine(event, state_.Language);
    if (!line.isEmpty()) {
        box_.appendLine(line, event::SeverityOf(event));
        box_.moveCaretToEnd();
    }
    events_.Emit(event);
}

void RunLog::WriteLog(const QString& message, event::Severity severity) {
    box_.appendLine(message, severity);

    QString line = QStringLiteral("[") + TimeStampText(clock_()) + QStringLiteral("] : ") + message;
    if (state_.LogStarted == 0) {
        state_.LogStarted = 1;
        line.prepend(QStringLiteral("\r\n"));
    }

    // The length before the write decides whether the file goes after it.
    qint64 lengthBefore = -1;
    QString error;
    if (!platform::AppendToFile(filePath_, (line + QStringLiteral("\r\n")).toUtf8(), &lengthBefore,
                                &error))
        reportFileProblem(error);
    lineFileDeleted_ = false;
    if (lengthBefore > kMaxFileBytes) {
        if (QFile::remove(filePath_))
            lineFileDeleted_ = true;
        else
            reportFileProblem(Tr(state_, "无法删除过大的日志文件", "cannot delete the full file"));
    }

    if (box_.text().size() > kMaxBoxChars)
        box_.setText(QString());
    box_.moveCaretToEnd();
}

void RunLog::SyncToDisk() {
    QString error;
    // The last line went with a file deleted for its size: what must last is that deletion.
    const bool synced = lineFileDeleted_
                            ? platform::SyncFolder(QFileInfo(filePath_).absolutePath(), &error)
                            : platform::SyncFile(filePath_, &error);
    if (!synced)
        reportFileProblem(error);
}

void RunLog::Clear() {
    box_.setText(QString());
}

void RunLog::reportFileProblem(const QString& what) {
    // Said once per run: a log that cannot be written must not flood the box it falls back on.
    if (!fileProblem_.First())
        return;
    const event::FileProblem problem{filePath_, what, event::Severity::Error,
                                     event::FileProblem::Owner::RunLog};
    box_.appendLine(event::LogLine(problem, state_.Language), problem.severity);
}
