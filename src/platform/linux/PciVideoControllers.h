#pragma once

#include "platform/VideoControllers.h"

namespace platform {

// Video controllers (PCI base class 0x03) through libpci's sysfs backend, named from pci.ids.
class PciVideoControllers final : public VideoControllers {
public:
    // `sysfsRoot` is the folder that holds bus/pci (normally /sys).
    explicit PciVideoControllers(QString sysfsRoot);

    std::optional<QStringList> List(QString* error) override;
    std::optional<int> Count(QString* error) override;

private:
    std::optional<QStringList> scan(bool withNames, QString* error);

    QString sysfsRoot_;
};

} // namespace platform
