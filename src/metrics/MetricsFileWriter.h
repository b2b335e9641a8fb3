#pragma once

#include "core/IoWorker.h"
#include "platform/FileSync.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// MetricsFile: the text written to a new file beside the old and renamed over it, so that
// node_exporter's textfile collector never reads half a file. Written on a thread of its own: a
// disk that stalls holds up only the next write, which waits for the one under way rather than
// queueing behind it. What went wrong comes back to the owner's thread through Poll, once per
// problem until a write succeeds again.
class MetricsFileWriter {
public:
    static constexpr std::chrono::seconds kInterval{15};
    using Clock = std::chrono::steady_clock;
    // Says a problem: the path and what the system said.
    using Say = std::function<void(const QString& path, const QString& what)>;

    MetricsFileWriter(QString path, std::shared_ptr<const platform::FileSync> files, Say say);
    ~MetricsFileWriter();
    MetricsFileWriter(const MetricsFileWriter&) = delete;
    MetricsFileWriter& operator=(const MetricsFileWriter&) = delete;

    // Once a second on the owner's thread: writes when `changes` moved since the last write or
    // the interval has passed; `render` is called only then. Also passes on what the last write
    // met. True when a write was started.
    bool Tick(std::uint64_t changes, const std::function<QByteArray()>& render,
              Clock::time_point now = Clock::now());
    // A write now, whatever the time (the end of the run); false when one is still under way.
    bool WriteNow(const QByteArray& text);
    // Waits for the write under way, no later than `until`.
    bool Wait(IoWorker::Deadline until);

    const QString& path() const { return path_; }

private:
    struct Shared;
    void poll();

    QString path_;
    std::shared_ptr<const platform::FileSync> files_;
    Say say_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<IoWorker> io_;
    std::optional<std::uint64_t> writtenChanges_;
    Clock::time_point lastWrite_{};
    IoWorker::Ticket lastTicket_ = 0;
    QString said_; // the problem last said; empty after a good write
};

// The text to `path`, atomically; false with the system's words. Every write and the sync are
// checked before the rename, so a full disk keeps the last file whole; a name that is no regular
// file (a FIFO, a device, a folder) is refused, never waited on nor replaced.
bool WriteMetricsFile(const platform::FileSync& files, const QString& path, const QByteArray& text,
                      QString* error);
