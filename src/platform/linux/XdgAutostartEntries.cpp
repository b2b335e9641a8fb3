#include "platform/linux/XdgAutostartEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

XdgAutostartEntries::XdgAutostartEntries(QString folder) : folder_(std::move(folder)) {}

QString XdgAutostartEntries::PathOf(const QString& fileName) const {
    return QDir(folder_).filePath(fileName);
}

bool XdgAutostartEntries::Read(const QString& fileName, QByteArray* content, QString* error) const {
    content->clear();
    QFile file(PathOf(fileName));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *content = file.readAll();
    return true;
}

bool XdgAutostartEntries::Write(const QString& fileName, const QByteArray& content,
                                QString* error) {
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("cannot create ") + folder_;
        return false;
    }
    QSaveFile file(PathOf(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QString XdgAutostartEntries::FolderFor(const QString& xdgConfigHome, const QString& home) {
    const QString config = QFileInfo(xdgConfigHome).isAbsolute()
                               ? xdgConfigHome
                               : QDir(home).filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart"));
}

} // namespace platform
