#pragma once

#include "core/MonitorState.h"
#include "core/ResetSender.h"
#include "core/RunLog.h"
#include "link/BoardTransport.h"

#include <QString>

#include <functional>
#include <vector>

// Finds the board (each transport in turn, one step each per tick), feeds it at once and then
// once a second over the transport that found it, and sends the reset command. Its owner's timers
// call the ticks; the link tells the owner when to switch them.
class LinkSearch final : public ResetSender {
public:
    struct Timers {
        std::function<void()> LinkFound; // stop Timer1; start TMRComm and Timer2
        std::function<void()> LinkLost;  // stop TMRComm; start Timer1
    };
    using ShowStatus = std::function<void(const QString&)>;

    // transports in the order the search asks them; the first to answer wins.
    LinkSearch(MonitorState& state, RunLog& log, std::vector<BoardTransport*> transports,
               Timers timers, ShowStatus showStatus);

    // Timer1, every 50 ms while searching.
    void Timer1Tick();
    // TMRComm, every second while linked; the link itself sends the first feed.
    void TMRCommTick();
    // The one way the reset command reaches the board.
    void SendResetCommand() override;
    // The Reset now button.
    void Command1Click();
    // Closes every transport; sends nothing.
    void ShutDown();

    QString StatusText() const { return status_; }
    bool Linked() const { return linked_ != nullptr; }

private:
    void setStatus(const QString& text);
    void enterLink(BoardTransport& transport, const event::BoardInfo& board);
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
    BoardTransport* linked_ = nullptr;
    event::BoardInfo board_;
};
