#pragma once

#include <QString>

#include <optional>

namespace platform {

// Which boot of the PC this is and how long ago it started: the reset history tells reboots apart
// by the boot id, which the kernel draws anew at every boot.
class BootInfo {
public:
    virtual ~BootInfo() = default;

    // The boot id; empty with a reason in `error` when it cannot be read.
    virtual QString BootId(QString* error) = 0;
    // Whole seconds since the boot; nothing with a reason in `error` when it cannot be read.
    virtual std::optional<qint64> SecondsSinceBoot(QString* error) = 0;
};

} // namespace platform
