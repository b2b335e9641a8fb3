#include "core/RunLog.h"

#include "core/EventText.h"
#include "core/Language.h"
#include "core/TimeStamp.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

struct RunLog::Disk {
    std::shared_ptr<const platform::FileSync> files;
    QString path;
    bool lineFileDeleted = false; // the worker's alone
    std::mutex mutex;
    QStringList problems; // for the log's own thread to say

    void problem(const QString& what) {
        const std::lock_guard lock(mutex);
        problems << what;
    }

    QStringList takeProblems() {
        const std::lock_guard lock(mutex);
        return std::exchange(problems, {});
    }

    void append(const QByteArray& bytes, const QString& cannotDelete) {
        // The length before the write decides whether the file goes after it.
        qint64 lengthBefore = -1;
        QString error;
        if (!files->Append(path, bytes, &lengthBefore, &error))
            problem(error);
        lineFileDeleted = false;
        if (lengthBefore <= kMaxFileBytes)
            return;
        // The full file gives way to one that holds the line just written: that line may be the
        // one that says why the PC is about to restart.
        if (files->Replace(path, bytes, &error))
            return;
        if (!QFile::remove(path)) {
            problem(cannotDelete);
            return;
        }
        lineFileDeleted = !files->Append(path, bytes, nullptr, &error);
        if (lineFileDeleted)
            problem(error);
    }

    void sync() {
        QString error;
        // The file was deleted for its size and its line could not start the new one: what must
        // last is that deletion.
        const bool synced = lineFileDeleted
                                ? files->SyncFolder(QFileInfo(path).absolutePath(), &error)
                                : files->SyncFile(path, &error);
        if (!synced)
            problem(error);
    }
};

RunLog::RunLog(MonitorState& state, LogBox& box, QString filePath,
               std::shared_ptr<const platform::FileSync> files, Clock clock, IoWorker* io)
    : state_(state), box_(box), filePath_(std::move(filePath)), clock_(std::move(clock)), io_(io),
      disk_(std::make_shared<Disk>()) {
    disk_->files = std::move(files);
    disk_->path = filePath_;
}

IoWorker::Ticket RunLog::run(const QString& what, IoWorker::Job job) {
    if (io_)
        return io_->Post(what, std::move(job));
    job();
    return 1;
}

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
    run(Tr(state_, "运行日志", "the run log"),
        [disk = disk_, bytes = (line + QStringLiteral("\r\n")).toUtf8(),
         cannotDelete = Tr(state_, "无法删除过大的日志文件", "cannot delete the full file")] {
            disk->append(bytes, cannotDelete);
        });
    Poll();

    if (box_.text().size() > kMaxBoxChars)
        box_.setText(QString());
    box_.moveCaretToEnd();
}

bool RunLog::SyncToDisk() {
    const QString what = Tr(state_, "运行日志", "the run log");
    const IoWorker::Ticket ticket = run(what, [disk = disk_] { disk->sync(); });
    const bool synced =
        !io_ || io_->WaitFor(ticket, bound_.value_or(std::chrono::steady_clock::now() + kSyncWait));
    Poll();
    if (!synced) {
        const QStringList unfinished = io_->Unfinished();
        Write(event::Note{event::LineId::NotYetOnDisk,
                          {unfinished.isEmpty() ? what : unfinished.join(QStringLiteral(", "))}});
    }
    return synced;
}

void RunLog::Poll() {
    for (const QString& problem : disk_->takeProblems())
        reportFileProblem(problem);
    if (!io_)
        return;
    if (const std::uint64_t dropped = io_->TakeDropped())
        Write(event::Note{event::LineId::WritesDropped, {QString::number(dropped)}});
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

RunLog::WaitsUntil::WaitsUntil(RunLog& log, Deadline until) : log_(log), before_(log.bound_) {
    log_.bound_ = before_ ? std::min(*before_, until) : until;
}

RunLog::WaitsUntil::~WaitsUntil() {
    log_.bound_ = before_;
}
