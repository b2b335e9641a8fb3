#pragma once

#include <QString>

#include <chrono>

namespace platform {

// The service manager a headless run reports to (systemd's notify socket). Each call returns an
// empty text when it worked or when no manager listens, else why it failed.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    virtual QString Ready() = 0;
    // The timeout of the manager's watchdog for this process, zero when it keeps none. On a
    // fault `timeout` is left as it was.
    virtual QString WatchdogTimeout(std::chrono::microseconds& timeout) = 0;
    // Feeds the manager's own watchdog.
    virtual QString Watchdog() = 0;
    // One line the manager shows beside the unit.
    virtual QString Status(const QString& text) = 0;
};

} // namespace platform
