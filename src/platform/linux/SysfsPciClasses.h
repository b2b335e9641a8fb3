#pragma once

#include <QString>

#include <optional>

namespace platform {

// Counts the PCI devices of one base class straight from sysfs: one listing of bus/pci/devices
// and one read of each device's `class` file. Cheap enough to run every second, unlike a libpci
// set-up and bus scan.
//
// It judges the devices as libpci's sysfs backend does: an entry that is not a device address, or
// a class file that cannot be read, makes the whole count fail; a class file that does not parse
// counts as class 0.
class SysfsPciClasses {
public:
    // `sysfsRoot` is the folder that holds bus/pci (normally /sys).
    explicit SysfsPciClasses(QString sysfsRoot);

    // The number of devices whose base class (the top byte of the class code) is `baseClass`;
    // nothing, with `error` set, when the tree cannot be read.
    std::optional<int> Count(unsigned baseClass, QString* error) const;

private:
    QByteArray devicesPath_;
};

} // namespace platform
