#include "link/HidTransport.h"

#include "core/Language.h"
#include "link/HidUevent.h"
#include "link/ReportDescriptor.h"
#include "link/WatchdogProtocol.h"

HidTransport::HidTransport(MonitorState& state, platform::HidrawBus& bus, Notify log)
    : state_(state), bus_(bus), log_(std::move(log)) {}

int HidTransport::FindTheHid() {
    state_.HidDetected = 0;
    // Ids come from sysfs, so only the board itself is opened; other HID devices stay untouched.
    for (const platform::HidrawNode& node : bus_.List()) {
        state_.DevicePath = node.devicePath;
        const std::optional<QByteArray> uevent = bus_.ReadUevent(node);
        if (!uevent)
            continue;
        const std::optional<hid::DeviceIds> ids = hid::ParseHidId(
            std::string_view(uevent->constData(), static_cast<std::size_t>(uevent->size())));
        if (!ids || ids->vendor != kVendorId || ids->product != kProductId)
            continue;
        const platform::HidrawOpenResult opened = bus_.Open(node.devicePath);
        if (opened.fd < 0) {
            if (opened.denied)
                told_.Say(node.devicePath + QStringLiteral("|open"), log_,
                          Tr(state_, "找到看门狗 ", "Found the watchdog at ") + node.devicePath +
                              Tr(state_, "，但无法打开：", ", but cannot open it: ") +
                              opened.reason +
                              Tr(state_, "。请安装 udev 规则 (见 README)。",
                                 ". Install the udev rule (see README)."));
            continue;
        }
        state_.HidHandle = opened.fd;
        state_.HidDetected = -1;
        matched_ = node;
        break;
    }
    if (state_.HidDetected == -1) {
        ReadHidCaps();
        state_.HidLinked = 1;
        return -1;
    }
    state_.HidLinked = 0;
    return 0;
}

void HidTransport::ReadHidCaps() {
    const std::optional<QByteArray> descriptor = bus_.ReadReportDescriptor(matched_);
    std::optional<std::uint16_t> length;
    if (descriptor)
        length = hid::OutputReportByteLength(
            reinterpret_cast<const std::uint8_t*>(descriptor->constData()),
            static_cast<std::size_t>(descriptor->size()));
    if (!length) {
        told_.Say(matched_.devicePath + QStringLiteral("|caps"), log_,
                  Tr(state_, "无法读取看门狗的报告描述符 ",
                     "Cannot read the watchdog's report descriptor ") +
                      matched_.devicePath);
        return;
    }
    state_.HidCaps.OutputReportByteLength = *length;
}

bool HidTransport::WriteHidReport() {
    if (state_.HidHandle < 0)
        return false;
    const std::vector<std::uint8_t> report =
        protocol::HidReportBytes(state_.ReportBuffer, state_.HidCaps.OutputReportByteLength);
    QString reason;
    return bus_.Write(state_.HidHandle, report.data(), report.size(), &reason);
}

void HidTransport::CloseHidHandles() {
    if (state_.HidHandle >= 0) {
        bus_.Close(state_.HidHandle);
        state_.HidHandle = -1;
    }
    if (state_.HidReadHandle >= 0) {
        bus_.Close(state_.HidReadHandle);
        state_.HidReadHandle = -1;
    }
}
