#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// What a read of one of the program's own files takes when the file is longer than its bound.
enum class FilePart {
    Whole, // a longer file is refused
    Tail,  // the last maxBytes of it
};

// The program's own files on the disk: read without waiting on what is no regular file, append,
// replace whole or not at all, and flush to the disk. Each is false with a reason in plain words.
// Passed in, so that a test can record the order of the steps or make the disk hang.
class FileSync {
public:
    virtual ~FileSync() = default;

    // A missing file reads as empty, with `exists` false; a FIFO, a device or a file over maxBytes
    // when the whole is wanted is refused. `cut` tells that only the tail was read.
    virtual bool Read(const QString& path, qint64 maxBytes, FilePart part, QByteArray* bytes,
                      QString* error, bool* exists = nullptr, bool* cut = nullptr) const = 0;
    // Why what a name leads to is no regular file (a FIFO, a device, a folder), in plain words;
    // empty for a regular file and a missing one. Looks without opening, so never waits.
    virtual QString NotRegular(const QString& path) const = 0;
    // Appends to a regular file only, created when missing; sizeBefore receives its length before.
    virtual bool Append(const QString& path, const QByteArray& bytes, qint64* sizeBefore,
                        QString* error) const = 0;
    // fsync of the file's data.
    virtual bool SyncFile(const QString& path, QString* error) const = 0;
    // fsync of a folder's entries (a deletion or a rename in it).
    virtual bool SyncFolder(const QString& path, QString* error) const = 0;
    // Replaces the file whole or not at all: the bytes go into a new file beside it, which is
    // synced and renamed over it, and then its folder is synced. On any failure the old file is
    // left as it was and the new one removed. A folder that refuses new files but holds a
    // writable file gets it written in place. Made of the steps below, in this order.
    bool Replace(const QString& path, const QByteArray& bytes, QString* error) const;

    // The steps of Replace. The file it writes (a symbolic link is written through); a name that
    // is no regular file is refused.
    virtual bool ReplaceTarget(const QString& path, QString* target, QString* error) const = 0;
    // The bytes in a new file beside the target, not yet synced; `inPlace` when the folder takes
    // no new file but the target itself may be written.
    virtual bool WriteBeside(const QString& target, const QByteArray& bytes, QString* newPath,
                             bool* inPlace, QString* error) const = 0;
    // The target written over itself and synced, its room reserved first.
    virtual bool WriteInPlace(const QString& target, const QByteArray& bytes,
                              QString* error) const = 0;
    virtual bool Rename(const QString& from, const QString& to, QString* error) const = 0;
    virtual void Remove(const QString& path) const = 0;
    // Removes the new files a killed Replace of `path` left beside it; the reasons of those that
    // stay.
    virtual QStringList RemoveLeftovers(const QString& path) const = 0;
};

} // namespace platform
