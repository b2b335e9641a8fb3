#include "platform/linux/FileSync.h"

#include "platform/linux/ErrorText.h"
#include "platform/linux/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool Fail(QString* error, int code) {
    if (error)
        *error = ErrorText(code);
    return false;
}

// Writes all of the bytes, going on after short writes and interruptions.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Closes and tells whether the kernel took everything (NFS and some others report late here).
bool CloseChecked(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

// A name that is not a regular file fails to open for writing without blocking (a FIFO without a
// reader): say what it is rather than the open's errno.
bool FailOpen(const QByteArray& native, QString* error, int code) {
    const QString notRegular = NotRegularPathReason(QString::fromLocal8Bit(native));
    if (notRegular.isEmpty())
        return Fail(error, code);
    if (error)
        *error = notRegular;
    return false;
}

// Closes an opened name that is no regular file (a FIFO, a device) and says what it is.
bool KeptAsRegular(int fd, QString* error) {
    const QString notRegular = NotRegularReason(fd);
    if (notRegular.isEmpty())
        return true;
    ::close(fd);
    if (error)
        *error = notRegular;
    return false;
}

// Opened for writing without waiting on a FIFO's reader, and only when it is a regular file.
int OpenRegularForWriting(const QByteArray& native, int flags, QString* error) {
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        FailOpen(native, error, errno);
        return -1;
    }
    return KeptAsRegular(fd, error) ? fd : -1;
}

bool WriteInPlace(const QByteArray& native, const QByteArray& bytes, QString* error) {
    const int fd = OpenRegularForWriting(native, O_WRONLY, error);
    if (fd < 0)
        return false;
    // Reserving the room first keeps the old content when the disk is full.
    int code = bytes.isEmpty() ? 0 : ::posix_fallocate(fd, 0, bytes.size());
    if (code == EOPNOTSUPP || code == EINVAL)
        code = 0; // a file system without reservation: write and hope
    if (code == 0 &&
        !(WriteAll(fd, bytes) && ::ftruncate(fd, bytes.size()) == 0 && ::fsync(fd) == 0))
        code = errno;
    if (!CloseChecked(fd) && code == 0)
        code = errno;
    return code == 0 || Fail(error, code);
}

} // namespace

namespace {

bool SyncOpened(const QString& path, int flags, QString* error) {
    // Never waits on a FIFO's writer.
    const int fd = ::open(path.toLocal8Bit().constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, errno);
    if (!(flags & O_DIRECTORY) && !KeptAsRegular(fd, error))
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    return ok || Fail(error, code);
}

} // namespace

bool SyncFile(const QString& path, QString* error) {
    return SyncOpened(path, O_RDONLY, error);
}

bool SyncFolder(const QString& path, QString* error) {
    return SyncOpened(path, O_RDONLY | O_DIRECTORY, error);
}

bool AppendToFile(const QString& path, const QByteArray& bytes, qint64* sizeBefore,
                  QString* error) {
    const int fd = OpenRegularForWriting(path.toLocal8Bit(), O_WRONLY | O_APPEND | O_CREAT, error);
    if (fd < 0)
        return false;
    struct stat status {};
    int code = 0;
    if (::fstat(fd, &status) != 0)
        code = errno;
    else if (sizeBefore)
        *sizeBefore = status.st_size;
    if (code == 0 && !WriteAll(fd, bytes))
        code = errno;
    if (!CloseChecked(fd) && code == 0)
        code = errno;
    return code == 0 || Fail(error, code);
}

QString LinkTarget(const QString& path) {
    QString target = path;
    // Bounded as the kernel bounds a path's links: a loop ends, and its last name fails later.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            break;
        target = next;
    }
    return target;
}

bool ReplaceTarget(const QString& linkOrPath, QString* target, QString* error) {
    // A link is kept: the file it names is replaced, in its own folder.
    *target = LinkTarget(linkOrPath);
    const QByteArray native = target->toLocal8Bit();
    // Only a regular file is replaced: a FIFO or a device under the name (or at the link's end,
    // /dev/zero say) stays what it is.
    struct stat existing {};
    if (::stat(native.constData(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return FailOpen(native, error, EINVAL);
    return true;
}

bool WriteBeside(const QString& target, const QByteArray& bytes, QString* newPath, bool* inPlace,
                 QString* error) {
    *inPlace = false;
    const QByteArray native = target.toLocal8Bit();
    QByteArray temporary = native + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if ((code == EACCES || code == EPERM) && QFileInfo(target).isWritable()) {
            *inPlace = true;
            return false;
        }
        return Fail(error, code);
    }
    // mkostemp makes the file for its owner only: keep the old file's mode, else the usual one.
    struct stat old {};
    const mode_t mode = ::stat(native.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    int code = 0;
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes))
        code = errno;
    if (!CloseChecked(fd) && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return Fail(error, code);
    }
    *newPath = QString::fromLocal8Bit(temporary);
    return true;
}

bool WriteWhole(const QString& target, const QByteArray& bytes, QString* error) {
    return WriteInPlace(target.toLocal8Bit(), bytes, error);
}

bool RenameOver(const QString& from, const QString& to, QString* error) {
    return ::rename(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) == 0 ||
           Fail(error, errno);
}

void RemoveFile(const QString& path) {
    ::unlink(path.toLocal8Bit().constData());
}

QStringList RemoveLeftovers(const QString& path) {
    const QFileInfo info(LinkTarget(path));
    // ReplaceFile's new file is named with six random letters and digits; six small letters alone
    // are more likely a word of the user's ("config.inf.backup") and are left alone.
    const QRegularExpression leftover(QStringLiteral("^%1\\.(?![a-z]{6}$)[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(info.fileName())));
    const QDir folder = info.dir();
    QStringList problems;
    const QStringList names =
        folder.entryList({info.fileName() + QStringLiteral(".??????")},
                         QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QByteArray native = folder.filePath(name).toLocal8Bit();
        struct stat status {};
        // Only what ReplaceFile leaves: a regular file, never a link or a FIFO of the same name.
        if (!leftover.match(name).hasMatch() || ::lstat(native.constData(), &status) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        if (::unlink(native.constData()) != 0)
            problems << QString::fromLocal8Bit(native) + QStringLiteral(": ") + ErrorText(errno);
    }
    return problems;
}

} // namespace platform
