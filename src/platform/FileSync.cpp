#include "platform/FileSync.h"

#include <QFileInfo>

namespace platform {

bool FileSync::Replace(const QString& path, const QByteArray& bytes, QString* error) const {
    QString target;
    if (!ReplaceTarget(path, &target, error))
        return false;
    QString fresh;
    bool inPlace = false;
    if (!WriteBeside(target, bytes, &fresh, &inPlace, error))
        return inPlace && WriteInPlace(target, bytes, error);
    if (!SyncFile(fresh, error) || !Rename(fresh, target, error)) {
        Remove(fresh);
        return false;
    }
    // The rename lasts only once the folder is on the disk too.
    return SyncFolder(QFileInfo(target).absolutePath(), error);
}

} // namespace platform
