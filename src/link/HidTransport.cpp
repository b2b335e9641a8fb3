/*
 * Finds the watchdog board among the hidraw interfaces and drives it with output reports. Each
 * search pass updates the known interfaces from the bus's changes, reads the uevent ids of new
 * ones once, and then tries to open only those with kVendorId and kProductId. The first one that
 * opens supplies the handle, and its report descriptor sets the write length. Feeds and resets put
 * their command into report_ and write it through that handle; a failed feed closes the handle so
 * a later pass searches again.
 */
#include "link/HidTransport.h"

#include "core/Events.h"
#include "link/HidUevent.h"
#include "link/ReportDescriptor.h"
#include "link/WatchdogProtocol.h"

HidTransport::HidTransport(platform::HidrawBus& bus, event::Log log)
    : bus_(bus), log_(std::move(log)) {}

std::optional<event::BoardInfo> HidTransport::Probe() {
    // FindTheHid returns -1 only when a board was opened, so any other result means no board on
    // this pass.
    if (FindTheHid() != -1)
        return std::nullopt;
    // The HID board says no version.
    return event::BoardInfo{event::BoardInfo::Transport::Hid, {}, {}};
}

bool HidTransport::SendFeed(std::uint8_t feedByte) {
    report_[protocol::kReportCommandIndex] = feedByte;
    if (WriteHidReport())
        return true;
    // Unplugged: drop the dead handle so the search can find the board again.
    CloseHidHandles();
    // Clearing linked_ along with the handle keeps Linked() false until a later pass reopens the
    // board.
    linked_ = false;
    return false;
}

void HidTransport::SendReset() {
    report_[protocol::kReportCommandIndex] = protocol::kResetCommand;
    // The write's result is not looked at; a dead handle is closed by the next failed feed.
    WriteHidReport();
}

void HidTransport::trackInterfaces() {
    platform::HidrawChanges changes = bus_.TakeChanges();
    // A watch problem is logged under the single key "|watch", so only the first one of a run is
    // logged, whatever its text.
    if (!changes.problem.isEmpty() && told_.First(QStringLiteral("|watch")) && log_)
        log_(event::Note{event::LineId::HidUnwatched, {changes.problem}});
    // Unwatched, any interface may have been swapped for another under the same number.
    if (!changes.watching || changes.relist) {
        // A full relist forgets every earlier judgement, so every listed interface has its ids
        // read again.
        boards_.clear();
        unjudged_.clear();
        for (platform::HidrawNode& node : bus_.List())
            unjudged_.emplace(node.number, std::move(node));
        return;
    }
    for (platform::HidrawNodeChange& change : changes.changes) {
        // A changed number leaves both maps and, if still present, is queued to be judged afresh,
        // since another device may now sit behind it.
        boards_.erase(change.node.number);
        unjudged_.erase(change.node.number);
        if (change.present)
            unjudged_.emplace(change.node.number, std::move(change.node));
    }
}

void HidTransport::judgeNewInterfaces() {
    for (auto it = unjudged_.begin(); it != unjudged_.end();) {
        const std::optional<QByteArray> uevent = bus_.ReadUevent(it->second);
        if (!uevent) {
            ++it; // tried again on the next pass
            continue;
        }
        const std::optional<hid::DeviceIds> ids = hid::ParseHidId(
            std::string_view(uevent->constData(), static_cast<std::size_t>(uevent->size())));
        // Matching interfaces are copied into boards_; every interface whose uevent was read
        // leaves unjudged_, whether it matched or not.
        if (ids && ids->vendor == kVendorId && ids->product == kProductId)
            boards_.insert(*it);
        it = unjudged_.erase(it);
    }
}

int HidTransport::FindTheHid() {
    trackInterfaces();
    judgeNewInterfaces();
    bool detected = false;
    // Ids come from sysfs, so only the board itself is opened; other HID devices stay untouched.
    for (const auto& [number, node] : boards_) {
        devicePath_ = node.devicePath;
        const platform::HidrawOpenResult opened = bus_.Open(node.devicePath);
        if (opened.fd < 0) {
            // Only a permission failure is logged, once per device path; any other open failure
            // just moves on to the next candidate.
            if (opened.denied && told_.First(node.devicePath + QStringLiteral("|open")) && log_)
                log_(event::Note{event::LineId::HidDenied, {node.devicePath, opened.reason}});
            continue;
        }
        handle_ = opened.fd;
        detected = true;
        matched_ = node;
        break;
    }
    linked_ = detected;
    if (!detected)
        return 0;
    ReadHidCaps();
    return -1;
}

void HidTransport::ReadHidCaps() {
    const std::optional<QByteArray> descriptor = bus_.ReadReportDescriptor(matched_);
    std::optional<std::uint16_t> length;
    if (descriptor)
        length = hid::OutputReportByteLength(
            reinterpret_cast<const std::uint8_t*>(descriptor->constData()),
            static_cast<std::size_t>(descriptor->size()));
    // On failure nothing is overwritten, so the length from an earlier open stays in use, or 0 if
    // none was ever read.
    if (!length) {
        if (told_.First(matched_.devicePath + QStringLiteral("|caps")) && log_)
            log_(event::Note{event::LineId::HidDescriptorUnread, {matched_.devicePath}});
        return;
    }
    outputReportByteLength_ = *length;
}

bool HidTransport::WriteHidReport() {
    if (handle_ < 0)
        return false;
    const std::vector<std::uint8_t> bytes =
        protocol::HidReportBytes(report_, outputReportByteLength_);
    QString reason;
    return bus_.Write(handle_, bytes.data(), bytes.size(), &reason);
}

void HidTransport::CloseHidHandles() {
    // After the first call handle_ is -1, so repeated calls do nothing.
    if (handle_ >= 0) {
        bus_.Close(handle_);
        handle_ = -1;
    }
}
