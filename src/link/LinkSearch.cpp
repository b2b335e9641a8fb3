#include "link/LinkSearch.h"

#include "core/Language.h"
#include "link/WatchdogProtocol.h"

LinkSearch::LinkSearch(MonitorState& state, RunLog& log, std::vector<BoardTransport*> transports,
                       Timers timers, ShowStatus showStatus)
    : state_(state), log_(log), transports_(std::move(transports)), timers_(std::move(timers)),
      showStatus_(std::move(showStatus)) {}

void LinkSearch::setStatus(const QString& text) {
    status_ = text;
    if (showStatus_)
        showStatus_(text);
}

void LinkSearch::enterLink(BoardTransport& transport, const QString& caption) {
    // A probe another transport left open would otherwise stay open until shutdown.
    for (BoardTransport* other : transports_)
        if (other != &transport)
            other->StopProbe();
    linked_ = &transport;
    if (timers_.LinkFound)
        timers_.LinkFound();
    // The first feed goes out with the link, not a feed interval later; before the log line,
    // which may wait for the disk.
    const bool fed = feed();
    setStatus(caption);
    if (state_.LinkLogged == 0) {
        log_.WriteLog(caption);
        state_.LinkLogged = 1;
    }
    if (!fed)
        dropLink();
}

bool LinkSearch::feed() {
    return linked_->SendFeed(protocol::FeedByte(state_.TimeoutUnits));
}

void LinkSearch::dropLink() {
    linked_ = nullptr;
    if (timers_.LinkLost)
        timers_.LinkLost();
}

void LinkSearch::Timer1Tick() {
    if (linked_)
        return;
    setStatus(Tr(state_, "正在查找看门狗...", "Finding WatchDog..."));
    for (BoardTransport* transport : transports_) {
        if (const std::optional<QString> caption = transport->Probe()) {
            enterLink(*transport, *caption);
            return;
        }
    }
}

void LinkSearch::TMRCommTick() {
    if (!linked_)
        return;
    if (!feed())
        dropLink();
}

void LinkSearch::SendResetCommand() {
    log_.WriteLog(Tr(state_, "系统重启...", "System Restart..."));
    // The hard reset drops whatever the kernel has not written yet, this line included.
    log_.SyncToDisk();
    if (linked_) {
        linked_->SendReset();
        return;
    }
    // Before a link, the byte goes only where a probe holds a port open.
    for (BoardTransport* transport : transports_)
        transport->SendReset();
}

void LinkSearch::Command1Click() {
    log_.WriteLog(Tr(state_, "手动立刻重启!", "Manual Restart!"));
    SendResetCommand();
}

void LinkSearch::ShutDown() {
    for (BoardTransport* transport : transports_)
        transport->Close();
}
