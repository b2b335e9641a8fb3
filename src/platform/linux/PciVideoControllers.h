#pragma once

#include "platform/VideoControllers.h"
#include "platform/linux/SysfsPciClasses.h"

namespace platform {

// Video controllers (PCI base class 0x03): counted from the class files in sysfs, listed and
// named through libpci's sysfs backend and pci.ids.
class PciVideoControllers final : public VideoControllers {
public:
    // `sysfsRoot` is the folder that holds bus/pci (normally /sys).
    explicit PciVideoControllers(QString sysfsRoot);

    std::optional<std::vector<VideoCard>> List(QString* error) override;
    std::optional<QStringList> Present(bool offBusIsGone, QString* error) override;

private:
    QString sysfsRoot_;
    SysfsPciClasses classes_;
};

} // namespace platform
