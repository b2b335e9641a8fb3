#pragma once

#include "core/MonitorState.h"
#include "platform/WindowService.h"

#include <QString>

#include <cstdint>
#include <functional>

// The AutoGet title capture: while it runs, the whole title of each newly activated window of
// another program goes into Text_appname. Untitled windows, the desktop and docks are passed over.
// Timer3 calls Timer3Tick; Save ends the capture by stopping Timer3 and turning the AutoGet colour
// back. A tick while the display does not answer captures nothing; a later one catches up.
class TitleCapture {
public:
    struct View {
        std::function<platform::WindowId()> OwnWindow;      // the main window
        std::function<QString()> OwnCaption;                // its caption
        std::function<void(const QString&)> SetAppNameText; // Text_appname, through its handler
        std::function<void(const QString&)> SetStatusText;  // Label2
        std::function<void(bool green)> SetAutoGetGreen;
        std::function<void(bool running)> SetTimerRunning; // Timer3
    };

    // `ownProcess`: windows of this process (dialogs included) are never captured.
    TitleCapture(MonitorState& state, platform::WindowService& windows, View view,
                 std::int64_t ownProcess);

    void AutoGetClick();
    void Timer3Tick();

private:
    MonitorState& state_;
    platform::WindowService& windows_;
    View view_;
    std::int64_t ownProcess_;
};
