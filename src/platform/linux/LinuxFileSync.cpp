#include "platform/linux/LinuxFileSync.h"

#include "platform/linux/FileSync.h"
#include "platform/linux/RegularFile.h"

namespace platform {

bool LinuxFileSync::Read(const QString& path, qint64 maxBytes, FilePart part, QByteArray* bytes,
                         QString* error, bool* exists, bool* cut) const {
    return ReadRegularFile(path, maxBytes, part, bytes, error, exists, cut);
}

QString LinuxFileSync::NotRegular(const QString& path) const {
    return NotRegularPathReason(path);
}

bool LinuxFileSync::Append(const QString& path, const QByteArray& bytes, qint64* sizeBefore,
                           QString* error) const {
    return AppendToFile(path, bytes, sizeBefore, error);
}

bool LinuxFileSync::SyncFile(const QString& path, QString* error) const {
    return platform::SyncFile(path, error);
}

bool LinuxFileSync::SyncFolder(const QString& path, QString* error) const {
    return platform::SyncFolder(path, error);
}

bool LinuxFileSync::ReplaceTarget(const QString& path, QString* target, QString* error) const {
    return platform::ReplaceTarget(path, target, error);
}

bool LinuxFileSync::WriteBeside(const QString& target, const QByteArray& bytes, QString* newPath,
                                bool* inPlace, QString* error) const {
    return platform::WriteBeside(target, bytes, newPath, inPlace, error);
}

bool LinuxFileSync::WriteInPlace(const QString& target, const QByteArray& bytes,
                                 QString* error) const {
    return WriteWhole(target, bytes, error);
}

bool LinuxFileSync::Rename(const QString& from, const QString& to, QString* error) const {
    return RenameOver(from, to, error);
}

void LinuxFileSync::Remove(const QString& path) const {
    RemoveFile(path);
}

QStringList LinuxFileSync::RemoveLeftovers(const QString& path) const {
    return platform::RemoveLeftovers(path);
}

} // namespace platform
