#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace platform {

// A process that holds a device open.
struct DeviceHolder {
    std::int64_t pid = 0;
    QString command; // its command line, or its name when it has none
};

// Who else holds a device open: asked once when a port turns out to be taken, so the user learns
// which program to stop or reconfigure.
class DeviceHolders {
public:
    virtual ~DeviceHolders() = default;
    // The other processes holding `devicePath` open that this user may see; empty when none is.
    virtual std::vector<DeviceHolder> holders(const QString& devicePath) const = 0;
};

} // namespace platform
