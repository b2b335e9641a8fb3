#pragma once

#include "core/EventSink.h"
#include "core/MonitorState.h"
#include "core/SaidOnce.h"
#include "link/SerialPortMap.h"
#include "platform/DeviceHolders.h"
#include "platform/SerialLine.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// The one COM port the client talks through, and the buffer every serial write and read uses.
class SerialPort {
public:
    static constexpr int kBufferSize = 256;
    using Notify = std::function<void(const QString&)>;

    // messageBox shows the configuration failures (a box that waits for nobody, Chinese only); log
    // records, once per device, a port that exists but may not be opened, and a port another
    // program holds, with the holders `holders` finds.
    SerialPort(const MonitorState& state, platform::SerialLine& line, SerialPortMap map,
               Notify messageBox, event::Log log, const platform::DeviceHolders* holders = nullptr);

    // -1 when the port is open and configured, 0 otherwise. A port still held is closed first.
    int OpenPort(const QString& portName, const QString& settings);
    // Closes the held port; nothing when none is held.
    void ClosePort();
    // Writes CommBuffer[0..n-1]; false when no port is held or the device refused the bytes.
    bool WritePort(int n);
    // Stores what has arrived, at most n bytes, from CommBuffer[0] on; the count read. Never waits.
    int ReadPort(int n);
    // Reads and drops what has arrived, a bounded amount per call so a device that never stops
    // sending cannot hold the caller; the count dropped.
    int DropIncoming();
    // The device path of the held port, empty when none is held.
    // Safe from any thread: the feed's thread may close the port while the core reads it.
    QString PortHandle() const;

    // "9600,n,8,1"; empty when the text is no valid line setting.
    static std::optional<platform::LineSettings> ParseSettings(const QString& settings);

    std::array<std::uint8_t, kBufferSize> CommBuffer{};

private:
    const MonitorState& state_;
    platform::SerialLine& line_;
    SerialPortMap map_;
    Notify messageBox_;
    event::Log log_;
    const platform::DeviceHolders* holders_;
    QString held_;
    mutable std::mutex heldLock_; // for PortHandle's readers on other threads
    SaidOnce told_;               // one box, or log line, per port and kind
};
