#include "platform/linux/FlockInstanceLock.h"

#include "platform/linux/ErrorText.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

InstanceLock::Result LockFailed(int error) {
    InstanceLock::Result result;
    result.outcome = InstanceLock::Result::Outcome::Failed;
    result.error = ErrorText(error);
    return result;
}

// The process id the holder wrote; 0 when the file says none (it may be writing it right now).
std::int64_t HolderPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, n).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

FlockInstanceLock::~FlockInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

InstanceLock::Result FlockInstanceLock::take(const QString& lockFile) {
    if (fd_ >= 0) {
        Result taken;
        taken.outcome = Result::Outcome::Taken;
        return taken;
    }
    const QByteArray path = lockFile.toLocal8Bit();
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return LockFailed(errno);
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        Result result = error == EWOULDBLOCK ? Result{} : LockFailed(error);
        if (error == EWOULDBLOCK) {
            result.outcome = Result::Outcome::Held;
            result.holder = HolderPid(fd);
        }
        ::close(fd);
        return result;
    }
    fd_ = fd;
    // Only the holder writes: a refused one leaves the file as it is.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    const bool written =
        ::ftruncate(fd_, 0) == 0 &&
        ::pwrite(fd_, pid.constData(), static_cast<size_t>(pid.size()), 0) == pid.size();
    (void)written; // the lock holds all the same; a refused one then names no process
    Result taken;
    taken.outcome = Result::Outcome::Taken;
    return taken;
}

} // namespace platform
