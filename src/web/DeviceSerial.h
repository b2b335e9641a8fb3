#pragma once

#include "core/Events.h"
#include "platform/NetworkInterfaces.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// The short serial that names this PC in the usage report, derived from the first network
// adapter's hardware address.

// "00-1A-2B-3C-4D-5E": the first six of the eight address bytes, upper-case hex, joined by "-".
QString FormatMacAddress(const std::array<std::uint8_t, 8>& address);

// The adapters' address texts in the kernel's order (interface index). The loopback interface is
// left out: it comes first on Linux with an all-zero address and would give every PC one serial.
QStringList GetMacAddresses(QList<platform::NetworkInterface> interfaces);

// The serial of one address text: bytes 6, 4, 3 and 2 read as one signed 32-bit hex number,
// plus 5, as decimal text cut to its last 8 characters.
QString DeviceSerialFromAddress(const QString& addressText);

struct DeviceSerial {
    // With no adapter, the serial of an adapter without an address: "5".
    QString sn;
    bool noAdapter = false;
    QString listError; // why the system's list could not be read; empty when it was
    // What the run log says when the serial is the fallback one; none otherwise.
    std::optional<event::Note> LogEvent() const;
    // Its line in the language (1 = Chinese); empty for none.
    QString LogText(std::uint8_t language) const;
};

DeviceSerial ComputeDeviceSerial(const platform::NetworkInterfaces& interfaces);
