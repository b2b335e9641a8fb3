#pragma once

#include "platform/ServiceManager.h"

#include <QByteArray>

#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

// ServiceManager over systemd's notify protocol: one datagram a message to $NOTIFY_SOCKET (an
// abstract socket when it starts with '@'), from one socket kept open for the whole run. Without
// NOTIFY_SOCKET every call does nothing.
class SystemdServiceManager final : public ServiceManager {
public:
    SystemdServiceManager() = default;
    ~SystemdServiceManager() override;
    SystemdServiceManager(const SystemdServiceManager&) = delete;
    SystemdServiceManager& operator=(const SystemdServiceManager&) = delete;

    QString Ready() override;
    QString WatchdogTimeout(std::chrono::microseconds& timeout) override;
    QString Watchdog() override;
    QString Status(const QString& text) override;

private:
    QString notify(const QByteArray& state);
    // Reads NOTIFY_SOCKET once; false when there is none to tell.
    bool readAddress(QString* problem);

    bool addressRead_ = false;
    QString addressProblem_;
    sockaddr_un address_{};
    socklen_t addressLength_ = 0;
    int fd_ = -1;
};

} // namespace platform
