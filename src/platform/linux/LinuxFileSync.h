#pragma once

#include "platform/FileSync.h"

namespace platform {

// The program's files through the system calls of FileSync.h and RegularFile.h.
class LinuxFileSync final : public FileSync {
public:
    bool Read(const QString& path, qint64 maxBytes, FilePart part, QByteArray* bytes,
              QString* error, bool* exists = nullptr, bool* cut = nullptr) const override;
    QString NotRegular(const QString& path) const override;
    bool Append(const QString& path, const QByteArray& bytes, qint64* sizeBefore,
                QString* error) const override;
    bool SyncFile(const QString& path, QString* error) const override;
    bool SyncFolder(const QString& path, QString* error) const override;
    bool ReplaceTarget(const QString& path, QString* target, QString* error) const override;
    bool WriteBeside(const QString& target, const QByteArray& bytes, QString* newPath,
                     bool* inPlace, QString* error) const override;
    bool WriteInPlace(const QString& target, const QByteArray& bytes,
                      QString* error) const override;
    bool Rename(const QString& from, const QString& to, QString* error) const override;
    void Remove(const QString& path) const override;
    QStringList RemoveLeftovers(const QString& path) const override;
};

} // namespace platform
