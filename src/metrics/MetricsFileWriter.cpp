#include "metrics/MetricsFileWriter.h"

#include <atomic>
#include <mutex>

struct MetricsFileWriter::Shared {
    std::atomic<bool> busy{false};
    std::mutex lock;
    std::optional<QString> result; // the last write's problem, empty when it went well
};

bool WriteMetricsFile(const platform::FileSync& files, const QString& path, const QByteArray& text,
                      QString* error) {
    // The steps of a replace without its folder sync: node_exporter needs the file whole, not
    // the rename on the disk.
    QString target;
    if (!files.ReplaceTarget(path, &target, error))
        return false;
    QString fresh;
    bool inPlace = false;
    if (!files.WriteBeside(target, text, &fresh, &inPlace, error)) {
        // Written in place node_exporter could read half of it: the folder must take new files.
        if (inPlace)
            *error = QStringLiteral("the folder takes no new file (permission denied)");
        return false;
    }
    if (!files.SyncFile(fresh, error) || !files.Rename(fresh, target, error)) {
        files.Remove(fresh);
        return false;
    }
    return true;
}

MetricsFileWriter::MetricsFileWriter(QString path, std::shared_ptr<const platform::FileSync> files,
                                     Say say)
    : path_(std::move(path)), files_(std::move(files)), say_(std::move(say)),
      shared_(std::make_shared<Shared>()), io_(std::make_unique<IoWorker>(1)) {}

MetricsFileWriter::~MetricsFileWriter() = default;

bool MetricsFileWriter::WriteNow(const QByteArray& text) {
    if (shared_->busy.exchange(true))
        return false; // the disk is slow: this text is stale by the time it could go
    lastTicket_ = io_->Post(QStringLiteral("metrics"),
                            [shared = shared_, files = files_, path = path_, text] {
                                QString error;
                                const bool written = WriteMetricsFile(*files, path, text, &error);
                                {
                                    const std::lock_guard guard(shared->lock);
                                    shared->result = written ? QString() : error;
                                }
                                shared->busy.store(false);
                            });
    if (lastTicket_ == 0) {
        shared_->busy.store(false);
        return false;
    }
    return true;
}

bool MetricsFileWriter::Tick(std::uint64_t changes, const std::function<QByteArray()>& render,
                             Clock::time_point now) {
    poll();
    const bool due =
        !writtenChanges_ || *writtenChanges_ != changes || now - lastWrite_ >= kInterval;
    if (!due || shared_->busy.load())
        return false;
    if (!WriteNow(render()))
        return false;
    writtenChanges_ = changes;
    lastWrite_ = now;
    return true;
}

bool MetricsFileWriter::Wait(IoWorker::Deadline until) {
    const bool done = io_->WaitFor(lastTicket_, until) || lastTicket_ == 0;
    poll();
    return done;
}

void MetricsFileWriter::poll() {
    std::optional<QString> result;
    {
        const std::lock_guard guard(shared_->lock);
        result = std::exchange(shared_->result, std::nullopt);
    }
    if (!result)
        return;
    // Once per problem: a folder that stays unwritable is not said every 15 s.
    if (!result->isEmpty() && *result != said_ && say_)
        say_(path_, *result);
    said_ = *result;
}
