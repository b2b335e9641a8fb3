#include "link/LinkSearch.h"

#include "core/EventText.h"
#include "core/Language.h"
#include "link/WatchdogProtocol.h"

#include <algorithm>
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

bool LinkSearch::Linked() const {
    const std::lock_guard guard(io_);
    return linked_ != nullptr;
}

std::optional<int> LinkSearch::BoardTimeoutSeconds() const {
    const std::lock_guard guard(io_);
    if (!linked_ || !taken_ || !protocol::IsFeedByte(*taken_))
        return std::nullopt;
    return *taken_ * protocol::kSecondsPerUnit;
}

void LinkSearch::TakeFeedByte() {
    feedByte_.store(protocol::FeedByte(state_.TimeoutUnits));
}

void LinkSearch::enterLink(const event::BoardInfo& board) {
    TakeFeedByte();
    board_ = board;
    // The owner's callbacks run without the lock: they start and stop the feed's thread.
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
    bool fed = false;
    {
        const std::lock_guard guard(io_);
        if (!linked_)
            return false;
        const std::uint8_t byte = protocol::FeedByte(state_.TimeoutUnits);
        fed = linked_->SendFeed(byte);
        if (fed)
            taken_ = byte;
        else
            linked_ = nullptr;
    }
    // Said without the lock: a listener may take its time, the feed's thread must not wait.
    if (fed)
        log_.Write(event::FeedSent{std::chrono::steady_clock::now()});
    else
        log_.Write(event::FeedFailed{});
    return fed;
}

bool LinkSearch::FeedFromThread() {
    const std::lock_guard guard(io_);
    if (!linked_)
        return false;
    const std::uint8_t byte = feedByte_.load();
    if (linked_->SendFeed(byte)) {
        taken_ = byte;
        // The owner's thread says it (SayFeeds): the run log and its listeners are its alone.
        threadFed_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        threadFeeds_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    linked_ = nullptr;
    return false;
}

void LinkSearch::FeedLost() {
    if (Linked())
        return;
    SayFeeds();
    log_.Write(event::FeedFailed{});
    dropLink();
}

void LinkSearch::SayFeeds() {
    const auto fed = threadFed_.exchange(0);
    const int count = threadFeeds_.exchange(0, std::memory_order_relaxed);
    if (fed != 0)
        log_.Write(event::FeedSent{
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(fed)),
            std::max(count, 1)});
}

void LinkSearch::dropLink() {
    log_.Write(event::LinkLost{std::exchange(board_, {})});
    if (timers_.LinkLost)
        timers_.LinkLost();
}

void LinkSearch::Timer1Tick() {
    if (Linked())
        return;
    setStatus(Tr(state_, "正在查找看门狗...", "Finding WatchDog..."));
    std::optional<event::BoardInfo> board;
    {
        const std::lock_guard guard(io_);
        for (BoardTransport* transport : transports_) {
            board = transport->Probe();
            if (!board)
                continue;
            // A probe another transport left open would otherwise stay open until shutdown.
            for (BoardTransport* other : transports_)
                if (other != transport)
                    other->StopProbe();
            linked_ = transport;
            taken_.reset();
            break;
        }
    }
    if (board)
        enterLink(*board);
}

void LinkSearch::TMRCommTick() {
    if (!Linked())
        return;
    if (!feed())
        dropLink();
}

void LinkSearch::SendResetCommand() {
    // A port the search holds open for its probe may be another device: 0xFF goes to the board
    // alone, and without one nothing is said to restart.
    if (!Linked()) {
        log_.Write(event::Note{event::LineId::ResetNotSent, {}});
        return;
    }
    log_.Write(event::Note{event::LineId::SystemRestart, {}});
    // The hard reset drops whatever the kernel has not written yet, this line included.
    log_.SyncToDisk();
    {
        const std::lock_guard guard(io_);
        if (linked_) {
            linked_->SendReset();
            return;
        }
    }
    // The link went while the line was written out.
    log_.Write(event::Note{event::LineId::ResetNotSent, {}});
}

void LinkSearch::Command1Click() {
    log_.Write(event::Note{event::LineId::ManualRestart, {}});
    SendResetCommand();
}

void LinkSearch::ShutDown() {
    const std::lock_guard guard(io_);
    for (BoardTransport* transport : transports_)
        transport->Close();
}
