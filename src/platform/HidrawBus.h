#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// One hidraw interface as the kernel lists it.
struct HidrawNode {
    int number = 0;     // N of hidrawN
    QString devicePath; // <devfs>/hidrawN
};

struct HidrawOpenResult {
    int fd = -1;         // -1 when the open failed
    bool denied = false; // the node exists but this user may not open it
    QString reason;
};

// The kernel's hidraw interface: the sysfs listing, its files and the device nodes.
class HidrawBus {
public:
    virtual ~HidrawBus() = default;
    // Every hidrawN under <sysfs>/class/hidraw, in numeric order.
    virtual std::vector<HidrawNode> List() = 0;
    // The interface's device/uevent, empty when unreadable.
    virtual std::optional<QByteArray> ReadUevent(const HidrawNode& node) = 0;
    // The interface's device/report_descriptor, empty when unreadable.
    virtual std::optional<QByteArray> ReadReportDescriptor(const HidrawNode& node) = 0;
    virtual HidrawOpenResult Open(const QString& devicePath) = 0;
    // One report, one write(); false with a reason when the device did not take all of it.
    virtual bool Write(int fd, const std::uint8_t* data, std::size_t size, QString* reason) = 0;
    virtual void Close(int fd) = 0;
};

} // namespace platform
