#pragma once

#include "platform/FileSync.h"
#include "platform/FileSystemSync.h"
#include "platform/linux/LinuxFileSync.h"

#include <QFileInfo>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// What happened, in order, from any thread: the file calls, the sync, the byte at the board.
class CallLog {
public:
    void add(const QString& call) {
        const std::lock_guard lock(mutex_);
        calls_ << call;
    }
    QStringList calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    QStringList calls_;
};

// The machine's files with a hand on them: every write and flush is noted by the file's name
// ("write RunLog.txt", "fsync ResetHistory.jsonl", "fsync the folder", "rename over config.inf"),
// and once hang() is called those of the named file (or all) block as on a hung disk, until
// release(). Reads pass untouched.
class StandInFileSync final : public platform::FileSync {
public:
    explicit StandInFileSync(CallLog& log) : log_(log) {}
    ~StandInFileSync() override { release(); }

    void hang(const QString& fileName = QString()) {
        const std::lock_guard lock(mutex_);
        hangs_ = true;
        hangName_ = fileName;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        hangs_ = false;
        released_.notify_all();
    }
    // A call is held right now.
    bool holding() const {
        const std::lock_guard lock(mutex_);
        return held_ > 0;
    }

    bool Read(const QString& path, qint64 maxBytes, platform::FilePart part, QByteArray* bytes,
              QString* error, bool* exists = nullptr, bool* cut = nullptr) const override {
        return real_.Read(path, maxBytes, part, bytes, error, exists, cut);
    }
    QString NotRegular(const QString& path) const override { return real_.NotRegular(path); }
    bool Append(const QString& path, const QByteArray& bytes, qint64* sizeBefore,
                QString* error) const override {
        pass(QStringLiteral("write "), path);
        return real_.Append(path, bytes, sizeBefore, error);
    }
    bool SyncFile(const QString& path, QString* error) const override {
        pass(QStringLiteral("fsync "), path);
        return real_.SyncFile(path, error);
    }
    bool SyncFolder(const QString& path, QString* error) const override {
        pass(QStringLiteral("fsync the folder"), QString());
        return real_.SyncFolder(path, error);
    }
    bool ReplaceTarget(const QString& path, QString* target, QString* error) const override {
        return real_.ReplaceTarget(path, target, error);
    }
    bool WriteBeside(const QString& target, const QByteArray& bytes, QString* newPath,
                     bool* inPlace, QString* error) const override {
        pass(QStringLiteral("write beside "), target);
        return real_.WriteBeside(target, bytes, newPath, inPlace, error);
    }
    bool WriteInPlace(const QString& target, const QByteArray& bytes,
                      QString* error) const override {
        pass(QStringLiteral("write in place "), target);
        return real_.WriteInPlace(target, bytes, error);
    }
    bool Rename(const QString& from, const QString& to, QString* error) const override {
        pass(QStringLiteral("rename over "), to);
        return real_.Rename(from, to, error);
    }
    void Remove(const QString& path) const override {
        pass(QStringLiteral("remove "), path);
        real_.Remove(path);
    }
    QStringList RemoveLeftovers(const QString& path) const override {
        return real_.RemoveLeftovers(path);
    }

private:
    void pass(const QString& what, const QString& path) const {
        const QString name = QFileInfo(path).fileName();
        log_.add(what + name);
        std::unique_lock lock(mutex_);
        if (!hangs_ || (!hangName_.isEmpty() && hangName_ != name))
            return;
        ++held_;
        released_.wait(lock, [this] { return !hangs_; });
        --held_;
    }

    CallLog& log_;
    platform::LinuxFileSync real_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable int held_ = 0;
    bool hangs_ = false;
    QString hangName_;
};

// The sync before a reset, noted and always in time.
class NotedSync final : public platform::FileSystemSync {
public:
    explicit NotedSync(CallLog& log) : log_(log) {}
    bool SyncAll(std::chrono::milliseconds) override {
        log_.add(QStringLiteral("sync"));
        return true;
    }

private:
    CallLog& log_;
};
