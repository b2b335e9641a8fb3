#include "platform/linux/SystemdServiceManager.h"

#include "platform/linux/ErrorText.h"

#include <systemd/sd-daemon.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

SystemdServiceManager::~SystemdServiceManager() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SystemdServiceManager::readAddress(QString* problem) {
    if (!addressRead_) {
        addressRead_ = true;
        const char* name = std::getenv("NOTIFY_SOCKET");
        const std::size_t length = name ? std::strlen(name) : 0;
        if (length == 0) {
            addressLength_ = 0;
        } else if ((name[0] != '/' && name[0] != '@') || length >= sizeof address_.sun_path) {
            addressProblem_ = QStringLiteral("NOTIFY_SOCKET: ") + ErrorText(EINVAL);
        } else {
            address_.sun_family = AF_UNIX;
            std::memcpy(address_.sun_path, name, length);
            // An abstract name starts with a zero byte and has no ending one.
            if (name[0] == '@')
                address_.sun_path[0] = '\0';
            addressLength_ =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (name[0] == '/'));
        }
    }
    *problem = addressProblem_;
    return addressLength_ > 0;
}

QString SystemdServiceManager::notify(const QByteArray& state) {
    QString problem;
    if (!readAddress(&problem))
        return problem;
    // One socket for the run: a new one for each message costs a handful of calls each time.
    if (fd_ < 0) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return ErrorText(errno);
    }
    // Addressed each time, unconnected: a manager that binds its socket anew is still reached.
    ssize_t sent = 0;
    do {
        sent = ::sendto(fd_, state.constData(), static_cast<std::size_t>(state.size()),
                        MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address_), addressLength_);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return ErrorText(errno);
    return {};
}

QString SystemdServiceManager::Ready() {
    return notify("READY=1");
}

QString SystemdServiceManager::WatchdogTimeout(std::chrono::microseconds& timeout) {
    // WATCHDOG_USEC, and WATCHDOG_PID when the manager names the process.
    std::uint64_t usec = 0;
    const int result = sd_watchdog_enabled(0, &usec);
    if (result < 0)
        return QStringLiteral("WATCHDOG_USEC: ") + ErrorText(-result);
    timeout = std::chrono::microseconds(result > 0 ? usec : 0);
    return {};
}

QString SystemdServiceManager::Watchdog() {
    return notify("WATCHDOG=1");
}

QString SystemdServiceManager::Status(const QString& text) {
    // One line: a newline would start another assignment.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    return notify("STATUS=" + line.toUtf8());
}

} // namespace platform
