#pragma once

#include "core/EventSink.h"
#include "core/SaidOnce.h"
#include "link/BoardTransport.h"
#include "platform/HidrawBus.h"

#include <QString>

#include <array>
#include <functional>
#include <map>

// The board as a HID device (vendor 0x2704, product 0x2017) over hidraw.
class HidTransport final : public BoardTransport {
public:
    static constexpr std::uint32_t kVendorId = 0x2704;
    static constexpr std::uint32_t kProductId = 0x2017;
    static constexpr int kReportBufferSize = 129;

    // log records, once per run and reason, what keeps a present board from being used.
    HidTransport(platform::HidrawBus& bus, event::Log log);

    // A HID pass; the board when it was found.
    std::optional<event::BoardInfo> Probe() override;
    void StopProbe() override {} // a pass without a match leaves nothing open
    bool SendFeed(std::uint8_t feedByte) override;
    void SendReset() override;
    void Close() override { CloseHidHandles(); }

    // One pass over the hidraw interfaces: -1 when the board was found and opened, else 0. Each
    // interface's ids are read once, when it shows up; later passes only try to open the ones
    // that carry the board's ids.
    int FindTheHid();
    void CloseHidHandles();

    bool Linked() const { return linked_; }
    int Handle() const { return handle_; }
    QString DevicePath() const { return devicePath_; }
    std::uint16_t OutputReportByteLength() const { return outputReportByteLength_; }

private:
    // Brings the interfaces present up to date with what came and went since the last pass.
    void trackInterfaces();
    // Reads the ids of the interfaces not judged yet: the board's go to boards_, the others are
    // forgotten until their number shows up again.
    void judgeNewInterfaces();
    // Reads the output report length from the matched device's report descriptor; keeps the
    // last one when unreadable.
    void ReadHidCaps();
    // Writes the first OutputReportByteLength bytes of the report as one report.
    bool WriteHidReport();

    platform::HidrawBus& bus_;
    event::Log log_;
    platform::HidrawNode matched_;
    // Present and not judged yet (or their ids could not be read), and present with the board's
    // ids; by number, the order the kernel gives them.
    std::map<int, platform::HidrawNode> unjudged_;
    std::map<int, platform::HidrawNode> boards_;
    QString devicePath_; // the board once matched; during a pass, the interface looked at
    int handle_ = -1;
    bool linked_ = false;
    std::uint16_t outputReportByteLength_ = 0;
    // Byte 0 the report id 0, byte 1 the command; the rest stays 0.
    std::array<std::uint8_t, kReportBufferSize> report_{};
    SaidOnce told_;
};
