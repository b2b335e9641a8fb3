#pragma once

#include "platform/BootInfo.h"

namespace platform {

// Reads <proc root>/sys/kernel/random/boot_id and <proc root>/uptime.
class ProcBootInfo final : public BootInfo {
public:
    explicit ProcBootInfo(QString procRoot = QStringLiteral("/proc"));

    QString BootId(QString* error) override;
    std::optional<qint64> SecondsSinceBoot(QString* error) override;

private:
    QString procRoot_;
};

} // namespace platform
