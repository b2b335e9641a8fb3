#pragma once

#include "platform/ServiceManager.h"

namespace platform {

// ServiceManager over sd_notify. Without NOTIFY_SOCKET every call does nothing.
class SystemdServiceManager final : public ServiceManager {
public:
    QString Ready() override;
    QString WatchdogTimeout(std::chrono::microseconds& timeout) override;
    QString Watchdog() override;
    QString Status(const QString& text) override;
};

} // namespace platform
