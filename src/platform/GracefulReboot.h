#pragma once

#include <QString>

#include <functional>

namespace platform {

// Asks the system to reboot in order (services stopped, disks unmounted) instead of a hard reset.
class GracefulReboot {
public:
    virtual ~GracefulReboot() = default;

    // Sends the request without holding the caller; `done` runs once, on the event loop, with an
    // empty text when the request was taken, else why not in plain words.
    virtual void Reboot(std::function<void(const QString& error)> done) = 0;
};

} // namespace platform
