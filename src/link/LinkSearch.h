#pragma once

#include "core/MonitorState.h"
#include "core/ResetSender.h"
#include "core/RunLog.h"
#include "link/BoardTransport.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Finds the board (each transport in turn, one step each per tick), feeds it at once and then
// once a second over the transport that found it, and sends the reset command. Its owner's timers
// call the ticks; the link tells the owner when to switch them. The feed may come from a thread
// of its own: every use of a transport holds one lock, so a reset and a feed never interleave.
class LinkSearch final : public ResetSender {
public:
    struct Timers {
        std::function<void()> LinkFound; // stop Timer1; start the feed and Timer2
        std::function<void()> LinkLost;  // stop the feed; start Timer1
    };
    using ShowStatus = std::function<void(const QString&)>;

    // transports in the order the search asks them; the first to answer wins.
    LinkSearch(MonitorState& state, RunLog& log, std::vector<BoardTransport*> transports,
               Timers timers, ShowStatus showStatus);

    // Timer1, every 50 ms while searching.
    void Timer1Tick();
    // One feed on the owner's thread; the link itself sends the first feed, the feed's own
    // thread the ones after it.
    void TMRCommTick();
    // The same feed from the feed's own thread: false when the board is gone. The link is then
    // dropped, and the owner is told on its own thread through FeedLost.
    bool FeedFromThread();
    // On the owner's thread, after FeedFromThread found the board gone: the failed feed, the
    // lost link, back to the search.
    void FeedLost();
    // On the owner's thread, once a second: the feed's thread's feeds since the last call, as one
    // FeedSent at the last one's time.
    void SayFeeds();
    // The feed byte the feed's thread sends: taken from the timeout setting on the owner's thread.
    void TakeFeedByte();
    // The one way the reset command reaches the board.
    void SendResetCommand() override;
    // The Reset now button.
    void Command1Click();
    // Closes every transport; sends nothing.
    void ShutDown();

    QString StatusText() const { return status_; }
    bool Linked() const;
    // While linked: the time-out the board took with its last feed, in seconds, after which it
    // restarts the PC unless fed again. Nothing before the first feed of a link.
    std::optional<int> BoardTimeoutSeconds() const;

private:
    void setStatus(const QString& text);
    void enterLink(const event::BoardInfo& board);
    // One feed over the transport in use; false when the board is gone.
    bool feed();
    // Back to the search: the board is gone.
    void dropLink();

    MonitorState& state_;
    RunLog& log_;
    std::vector<BoardTransport*> transports_;
    Timers timers_;
    ShowStatus showStatus_;
    QString status_;
    // Held around every call into a transport, and for linked_.
    mutable std::mutex io_;
    BoardTransport* linked_ = nullptr;
    std::atomic<std::uint8_t> feedByte_{0};
    // The feed byte the board last took on this link; under io_.
    std::optional<std::uint8_t> taken_;
    // The feed's thread's last feed the board took, on the steady clock; 0 for none since the
    // last SayFeeds. Only the owner's thread writes events.
    std::atomic<std::chrono::steady_clock::rep> threadFed_{0};
    // How many feeds the feed's thread sent since the last SayFeeds.
    std::atomic<int> threadFeeds_{0};
    // The board in use; the owner's thread's alone.
    event::BoardInfo board_;
};
