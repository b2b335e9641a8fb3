#pragma once

#include "platform/UnitRestart.h"
#include "platform/linux/SystemBusCall.h"

namespace platform {

// org.freedesktop.systemd1.Manager.RestartUnit(unit, "replace") through QtDBus: systemd queues
// the restart, or refuses (polkit does not let this user, no such unit, no systemd) and says why.
class SystemdUnitRestart final : public UnitRestart {
public:
    static constexpr int kCallTimeoutMs = 25000;

    // `busAddress` empty: the system bus; else the bus at that address (tests start their own).
    explicit SystemdUnitRestart(QString busAddress = {});

    void Restart(const QString& unit, std::function<void(const QString& error)> done) override;

private:
    SystemBusCall bus_;
};

} // namespace platform
