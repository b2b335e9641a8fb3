#pragma once

#include "platform/GracefulReboot.h"
#include "platform/linux/SystemBusCall.h"

namespace platform {

// org.freedesktop.login1.Manager.Reboot(false) through QtDBus: logind stops the services and
// reboots, or refuses (no right to, or no logind) and says why.
class LogindReboot final : public GracefulReboot {
public:
    static constexpr int kCallTimeoutMs = 10000;

    // `busAddress` empty: the system bus; else the bus at that address (tests start their own).
    explicit LogindReboot(QString busAddress = {});

    void Reboot(std::function<void(const QString& error)> done) override;

private:
    SystemBusCall bus_;
};

} // namespace platform
