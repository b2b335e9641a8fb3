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

bool LinkSearch::Linked() const {
    const std::lock_guard guard(io_);
    return linked_ != nullptr;
}

void LinkSearch::TakeFeedByte() {
    feedByte_.store(protocol::FeedByte(state_.TimeoutUnits));
}

void LinkSearch::enterLink(const QString& caption) {
    TakeFeedByte();
    // The owner's callbacks run without the lock: they start and stop the feed's thread.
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
    const std::lock_guard guard(io_);
    if (!linked_)
        return false;
    if (linked_->SendFeed(protocol::FeedByte(state_.TimeoutUnits)))
        return true;
    linked_ = nullptr;
    return false;
}

bool LinkSearch::FeedFromThread() {
    const std::lock_guard guard(io_);
    if (!linked_)
        return false;
    if (linked_->SendFeed(feedByte_.load()))
        return true;
    linked_ = nullptr;
    return false;
}

void LinkSearch::FeedLost() {
    if (!Linked())
        dropLink();
}

void LinkSearch::dropLink() {
    if (timers_.LinkLost)
        timers_.LinkLost();
}

void LinkSearch::Timer1Tick() {
    if (Linked())
        return;
    setStatus(Tr(state_, "正在查找看门狗...", "Finding WatchDog..."));
    std::optional<QString> caption;
    {
        const std::lock_guard guard(io_);
        for (BoardTransport* transport : transports_) {
            caption = transport->Probe();
            if (!caption)
                continue;
            // A probe another transport left open would otherwise stay open until shutdown.
            for (BoardTransport* other : transports_)
                if (other != transport)
                    other->StopProbe();
            linked_ = transport;
            break;
        }
    }
    if (caption)
        enterLink(*caption);
}

void LinkSearch::TMRCommTick() {
    if (!Linked())
        return;
    if (!feed())
        dropLink();
}

void LinkSearch::SendResetCommand() {
    log_.WriteLog(Tr(state_, "系统重启...", "System Restart..."));
    // The hard reset drops whatever the kernel has not written yet, this line included.
    log_.SyncToDisk();
    const std::lock_guard guard(io_);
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
    const std::lock_guard guard(io_);
    for (BoardTransport* transport : transports_)
        transport->Close();
}
