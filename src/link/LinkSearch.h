#pragma once

#include "core/MonitorState.h"
#include "core/ResetSender.h"
#include "core/RunLog.h"
#include "link/HidTransport.h"
#include "link/SerialPort.h"

#include <QString>

#include <functional>

// Finds the board (HID first, then one step of the COM port search per tick), feeds it once a
// second, and sends the reset command. Its owner's timers call the ticks; the link tells the
// owner when to switch them.
class LinkSearch final : public ResetSender {
public:
    struct Timers {
        std::function<void()> LinkFound; // stop Timer1; start TMRComm and Timer2
        std::function<void()> LinkLost;  // stop TMRComm; start Timer1
    };
    using ShowStatus = std::function<void(const QString&)>;

    LinkSearch(MonitorState& state, RunLog& log, SerialPort& serial, HidTransport& hid,
               Timers timers, ShowStatus showStatus);

    // Timer1, every 50 ms while searching.
    void Timer1Tick();
    // TMRComm, every second while linked.
    void TMRCommTick();
    // The one way the reset command reaches the board.
    void SendResetCommand() override;
    // The Reset now button.
    void Command1Click();
    // Closes the port and the HID handles; sends nothing.
    void ShutDown();

    QString StatusText() const { return status_; }
    bool Linked() const { return linked_; }

private:
    void setStatus(const QString& text);
    void enterLink(const QString& caption);
    void loseLink();

    MonitorState& state_;
    RunLog& log_;
    SerialPort& serial_;
    HidTransport& hid_;
    Timers timers_;
    ShowStatus showStatus_;
    QString status_;
    bool linked_ = false;
    // A configuration message box runs its own event loop; ticks that fire meanwhile wait.
    bool busy_ = false;
};
