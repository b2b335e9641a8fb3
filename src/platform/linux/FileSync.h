#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Flushes the file's data from the kernel to the disk (fsync). False with a reason on failure.
bool SyncFile(const QString& path, QString* error);

// Flushes a folder's entries (a deletion or a rename in it) to the disk.
bool SyncFolder(const QString& path, QString* error);

// Appends the bytes to a regular file only: a FIFO or a device under the name is refused without
// waiting on it. Creates the file when missing. sizeBefore receives the file's length
// before the write. Every step is checked, the close included: a full disk fails here rather than
// losing the line without a word.
bool AppendToFile(const QString& path, const QByteArray& bytes, qint64* sizeBefore, QString* error);

// The steps of FileSync::Replace (platform/FileSync.h).
// The file a replace of `path` writes: a symbolic link is written through. A name that is no
// regular file (a FIFO, a device) is refused.
bool ReplaceTarget(const QString& path, QString* target, QString* error);
// The bytes in a new file beside the target ("name.XXXXXX"), with the old file's mode, closed and
// checked; removed again on failure. `inPlace` when the folder refuses new files but the target
// itself may be written.
bool WriteBeside(const QString& target, const QByteArray& bytes, QString* newPath, bool* inPlace,
                 QString* error);
// Writes the file over itself, after the room for it has been reserved, and syncs it.
bool WriteWhole(const QString& target, const QByteArray& bytes, QString* error);
bool RenameOver(const QString& from, const QString& to, QString* error);
void RemoveFile(const QString& path);

// The file a chain of symbolic links ends at; the path itself when it is no link.
QString LinkTarget(const QString& path);

// Removes the new files a killed ReplaceFile of `path` left beside it (regular files named by its
// pattern only). The reasons of those that could not be removed.
QStringList RemoveLeftovers(const QString& path);

} // namespace platform
