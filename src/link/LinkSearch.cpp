#include "link/LinkSearch.h"

#include "core/Language.h"
#include "link/WatchdogProtocol.h"

namespace {

constexpr int kProbeReadBytes = 255;

class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

} // namespace

LinkSearch::LinkSearch(MonitorState& state, RunLog& log, SerialPort& serial, HidTransport& hid,
                       Timers timers, ShowStatus showStatus)
    : state_(state), log_(log), serial_(serial), hid_(hid), timers_(std::move(timers)),
      showStatus_(std::move(showStatus)) {}

void LinkSearch::setStatus(const QString& text) {
    status_ = text;
    if (showStatus_)
        showStatus_(text);
}

void LinkSearch::enterLink(const QString& caption) {
    linked_ = true;
    if (timers_.LinkFound)
        timers_.LinkFound();
    setStatus(caption);
    if (state_.LinkLogged == 0) {
        log_.WriteLog(caption);
        state_.LinkLogged = 1;
    }
}

void LinkSearch::loseLink() {
    linked_ = false;
    if (timers_.LinkLost)
        timers_.LinkLost();
}

void LinkSearch::Timer1Tick() {
    if (busy_ || linked_)
        return;
    BusyScope busy(busy_);

    setStatus(Tr(state_, "正在查找看门狗...", "Finding WatchDog..."));
    ++state_.SearchTick;

    hid_.FindTheHid();
    if (state_.HidLinked == 1) {
        // A probe on the previous tick left its port open; nobody would close it before shutdown.
        serial_.ClosePort();
        enterLink(Tr(state_, "看门狗已连接！", "WatchDog Linked! "));
        return;
    }

    const QString portName = protocol::PortName(state_.PortNumber);
    const QString settings = QString::fromLatin1(protocol::kLineSettings);
    serial_.CommBuffer[0] = protocol::kProbeCommand;

    if (state_.SearchTick % 2 == 0) {
        if (serial_.OpenPort(portName, settings) == -1)
            serial_.WritePort(1);
    }

    serial_.CommBuffer[0] = 0;
    serial_.CommBuffer[1] = 0;
    serial_.CommBuffer[2] = 0;

    if (state_.SearchTick % 2 != 0) {
        serial_.ReadPort(kProbeReadBytes);
        serial_.ClosePort();
        if (!protocol::IsProbeReply(serial_.CommBuffer.data())) {
            state_.PortNumber = (state_.PortNumber + 1) % protocol::kPortCount;
            return;
        }
        const QString version =
            protocol::VersionText(protocol::ProbeVersion(serial_.CommBuffer.data()));
        enterLink(Tr(state_, "看门狗已连接，端口", "WatchDog Linked! Port No.") +
                  QString::number(state_.PortNumber) + QStringLiteral(" , Ver: ") + version);
        // A failed open shows at the first feed, which then goes back to the search.
        serial_.OpenPort(portName, settings);
    }
}

void LinkSearch::TMRCommTick() {
    if (busy_ || !linked_)
        return;
    BusyScope busy(busy_);

    serial_.CommBuffer[0] = protocol::FeedByte(state_.TimeoutUnits);
    ++state_.FeedTick;
    if (state_.FeedTick >= 1)
        state_.FeedTick = 0;

    if (state_.HidLinked == 1) {
        state_.ReportBuffer[1] = serial_.CommBuffer[0];
        if (!hid_.WriteHidReport()) {
            // Unplugged: drop the dead handle and look for the board again.
            hid_.CloseHidHandles();
            state_.HidLinked = 0;
            loseLink();
        }
        return;
    }

    if (!serial_.WritePort(1)) {
        // Closed so the search can open the port again when the board comes back.
        serial_.ClosePort();
        loseLink();
    }
}

void LinkSearch::SendResetCommand() {
    log_.WriteLog(Tr(state_, "系统重启...", "System Restart..."));
    // The hard reset drops whatever the kernel has not written yet, this line included.
    log_.SyncToDisk();
    if (state_.HidLinked == 1) {
        state_.ReportBuffer[1] = protocol::kResetCommand;
        hid_.WriteHidReport();
        return;
    }
    serial_.CommBuffer[0] = protocol::kResetCommand;
    serial_.WritePort(1);
}

void LinkSearch::Command1Click() {
    log_.WriteLog(Tr(state_, "手动立刻重启!", "Manual Restart!"));
    SendResetCommand();
}

void LinkSearch::ShutDown() {
    serial_.ClosePort();
    hid_.CloseHidHandles();
}
