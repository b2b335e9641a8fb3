#pragma once

#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/SaidOnce.h"
#include "platform/WindowService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// The application check: the window titled AppName must exist and answer a probe in time.
//
// The probe waits on the event loop, so AppCheck returns at once and its outcome (message,
// State, restart request) is applied when the probe ends. A window that takes part in
// _NET_WM_PING must answer it within the limit. A window that does not is judged by its
// process (_NET_WM_PID): alive and not stopped passes; stopped, zombie or gone fails. A window
// that gives neither passes on being there, since nothing else tells it is hung.
class AppLivenessCheck {
public:
    using Done = std::function<void(const QString& message)>;

    static constexpr std::chrono::milliseconds kAnswerLimit{3000};

    AppLivenessCheck(MonitorState& state, RunLog& log, platform::WindowService& windows,
                     std::function<void()> requestRestart,
                     QString procRoot = QStringLiteral("/proc"),
                     std::chrono::milliseconds answerLimit = kAnswerLimit);

    // Log flag 1 = the Test button, 0 = the scheduled check. `done` gets the message once the
    // outcome is applied (empty when AppName is empty).
    void AppCheck(std::uint8_t logFlag, Done done = {});

private:
    void finish(const QString& appName, std::uint8_t logFlag, bool passed, const Done& done);

    MonitorState& state_;
    RunLog& log_;
    platform::WindowService& windows_;
    std::function<void()> requestRestart_;
    QString procRoot_;
    std::chrono::milliseconds answerLimit_;
    SaidOnce displayProblem_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // probes outliving us are dropped
};
