#pragma once

#include "core/MonitorState.h"
#include "link/SaidOnce.h"
#include "platform/HidrawBus.h"

#include <QString>

#include <functional>

// The board as a HID device (vendor 0x2704, product 0x2017) over hidraw.
class HidTransport {
public:
    static constexpr std::uint32_t kVendorId = 0x2704;
    static constexpr std::uint32_t kProductId = 0x2017;
    using Notify = std::function<void(const QString&)>;

    // log records, once per run and reason, what keeps a present board from being used.
    HidTransport(MonitorState& state, platform::HidrawBus& bus, Notify log);

    // One pass over the hidraw interfaces: -1 when the board was found and opened, else 0.
    // Sets HidDetected, HidLinked, DevicePath, HidHandle and (through ReadHidCaps) HidCaps.
    int FindTheHid();
    // Fills HidCaps from the matched device's report descriptor; keeps it when unreadable.
    void ReadHidCaps();
    // Writes the first OutputReportByteLength bytes of ReportBuffer as one report.
    bool WriteHidReport();
    void CloseHidHandles();

private:
    MonitorState& state_;
    platform::HidrawBus& bus_;
    Notify log_;
    platform::HidrawNode matched_;
    SaidOnce told_;
};
