#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace platform {

// One network interface as the kernel lists it.
struct NetworkInterface {
    int index = 0; // kernel interface index, the order the kernel lists them in
    QString name;
    bool loopback = false;
    // Link-layer address, zero-filled past its real length (up to 8 bytes, like sockaddr_ll).
    std::array<std::uint8_t, 8> hardwareAddress{};
};

// The machine's network interfaces.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    // False with a reason when the system's list cannot be read.
    virtual bool List(QList<NetworkInterface>* out, QString* error) const = 0;
};

} // namespace platform
