#pragma once

#include <QString>

#include <functional>

namespace platform {

// Asks the service manager to restart one unit, as `systemctl restart` would.
class UnitRestart {
public:
    virtual ~UnitRestart() = default;

    // Sends the request without holding the caller; `done` runs once, on the event loop, with an
    // empty text when the restart was taken, else why not in plain words.
    virtual void Restart(const QString& unit, std::function<void(const QString& error)> done) = 0;
};

} // namespace platform
