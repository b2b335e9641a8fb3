#pragma once

#include "platform/DeviceHolders.h"

namespace platform {

// The descriptors under <procRoot>/<pid>/fd whose link names the device (a symlink given for it
// is followed first). Links are read, never followed: a descriptor on a hung file system cannot
// hold the search. Processes whose descriptors this user may not read are not seen.
class ProcDeviceHolders final : public DeviceHolders {
public:
    // `self`: this process, left out; it holds nothing once its own open has failed.
    ProcDeviceHolders(QString procRoot, std::int64_t self);

    std::vector<DeviceHolder> holders(const QString& devicePath) const override;

private:
    QString procRoot_;
    std::int64_t self_;
};

} // namespace platform
