#include "link/LinkSearch.h"

#include "core/EventText.h"
#include "core/Language.h"
#include "link/WatchdogProtocol.h"

#include <chrono>
#include <utility>

LinkSearch::LinkSearch(MonitorState& state, RunLog& log, std::vector<BoardTransport*> transports,
                       Timers timers, ShowStatus showStatus)
    : state_(state), log_(log), transports_(std::move(transports)), timers_(std::move(timers)),
      showStatus_(std::move(showStatus)) {}

void LinkSearch::setStatus(const QString& text) {
    status_ = text;
    if (showStatus_)
        showStatus_(text);
}

void LinkSearch::enterLink(BoardTransport& transport, const event::BoardInfo& board) {
    // A probe another transport left open would otherwise stay open until shutdown.
    for (BoardTransport* other : transports_)
        if (other != &transport)
            other->StopProbe();
    linked_ = &transport;
    board_ = board;
    if (timers_.LinkFound)
        timers_.LinkFound();
    // The first feed goes out with the link, not a feed interval later; before the log line,
    // which may wait for the disk.
    const bool fed = feed();
    setStatus(event::LinkCaption(board, state_.Language));
    log_.Write(event::LinkFound{board, state_.LinkLogged == 0});
    state_.LinkLogged = 1;
    if (!fed)
        dropLink();
}

bool LinkSearch::feed() {
    const bool fed = linked_->SendFeed(protocol::FeedByte(state_.TimeoutUnits));
    if (fed)
        log_.Write(event::FeedSent{std::chrono::steady_clock::now()});
    else
        log_.Write(event::FeedFailed{});
    return fed;
}

void LinkSearch::dropLink() {
    linked_ = nullptr;
    log_.Write(event::LinkLost{std::exchange(board_, {})});
    if (timers_.LinkLost)
        timers_.LinkLost();
}

void LinkSearch::Timer1Tick() {
    if (linked_)
        return;
    setStatus(Tr(state_, "正在查找看门狗...", "Finding WatchDog..."));
    for (BoardTransport* transport : transports_) {
        if (const std::optional<event::BoardInfo> board = transport->Probe()) {
            enterLink(*transport, *board);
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
    log_.Write(event::Note{event::LineId::SystemRestart, {}});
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
    log_.Write(event::Note{event::LineId::ManualRestart, {}});
    SendResetCommand();
}

void LinkSearch::ShutDown() {
    for (BoardTransport* transport : transports_)
        transport->Close();
}
