#pragma once

#include "platform/NetworkInterfaces.h"

namespace platform {

// getifaddrs(3): one AF_PACKET entry per interface carries its index, flags and link address.
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    bool List(QList<NetworkInterface>* out, QString* error) const override;
};

} // namespace platform
