#pragma once

#include <QString>

namespace platform {

// The service manager a headless run reports to (systemd's notify socket). Each call returns an
// empty text when it worked or when no manager listens, else why it failed.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    virtual QString Ready() = 0;
    // Feeds the manager's own watchdog.
    virtual QString Watchdog() = 0;
    // One line the manager shows beside the unit.
    virtual QString Status(const QString& text) = 0;
};

} // namespace platform
