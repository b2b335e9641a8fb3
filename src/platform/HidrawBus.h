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

// A hidraw node that appeared under the device root, or left it.
struct HidrawNodeChange {
    HidrawNode node;
    bool present = false;
};

// What the device root has seen since the last look.
struct HidrawChanges {
    // False while nothing watches the device root: any interface may have come or gone.
    bool watching = false;
    // The watch has just begun or lost track: every interface is to be listed again.
    bool relist = false;
    std::vector<HidrawNodeChange> changes; // in the order they happened
    // Why the device root cannot be watched, in plain words; empty when it is, or is missing.
    QString problem;
};

// The kernel's hidraw interface: the sysfs listing, its files and the device nodes.
class HidrawBus {
public:
    virtual ~HidrawBus() = default;
    // The hidraw nodes that appeared or left under the device root since the last call; the
    // first call starts the watch. Never waits.
    virtual HidrawChanges TakeChanges() = 0;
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
