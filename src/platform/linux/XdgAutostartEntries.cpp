#include "platform/linux/XdgAutostartEntries.h"

#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/RegularFile.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

XdgAutostartEntries::XdgAutostartEntries(QString folder) : folder_(std::move(folder)) {}

QString XdgAutostartEntries::PathOf(const QString& fileName) const {
    return QDir(folder_).filePath(fileName);
}

bool XdgAutostartEntries::Read(const QString& fileName, QByteArray* content, QString* error) const {
    // A desktop entry is a few lines; a FIFO or a device in its place is refused, not waited on.
    constexpr qint64 kMaxEntryBytes = qint64{64} * 1024;
    return ReadRegularFile(PathOf(fileName), kMaxEntryBytes, FilePart::Whole, content, error);
}

bool XdgAutostartEntries::Write(const QString& fileName, const QByteArray& content,
                                QString* error) {
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("cannot create ") + folder_;
        return false;
    }
    // Every write and the flush checked before the rename: a full disk keeps the old entry.
    return LinuxFileSync().Replace(PathOf(fileName), content, error);
}

QString XdgAutostartEntries::FolderFor(const QString& xdgConfigHome, const QString& home) {
    const QString config = QFileInfo(xdgConfigHome).isAbsolute()
                               ? xdgConfigHome
                               : QDir(home).filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart"));
}

} // namespace platform
