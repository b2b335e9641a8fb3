#pragma once

#include "checks/Check.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/SaidOnce.h"
#include "platform/WindowService.h"

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The application check: the window titled AppName must exist and answer a probe in time. The
// windows of this process are never the watched one, whatever their title.
//
// The probe waits on the event loop, so AppCheck returns at once and its outcome (message,
// State, restart request) is applied when the probe ends. A window that takes part in
// _NET_WM_PING must answer it within the limit. A window that does not is judged by its
// process (_NET_WM_PID): alive and not stopped passes; stopped, zombie or gone fails. A window
// that names no process is judged by the process the X server says owns it (X-Resource). Only a
// window whose owner cannot be found passes on being there; the log says so once per window.
// A process that exists but whose /proc entry this user may not read (hidepid) passes as well,
// said once per window.
// A display that does not answer holds the round, without holding the thread, for as long as a
// window has to answer its probe: answered by then, the round is judged as usual. A display that
// stays silent, or does not pass a probe and its answer on, leaves the round unjudged: no state
// change and no restart, said once until a round is judged again (and each time by the Test
// button).
class AppLivenessCheck final : public Check {
public:
    using Done = std::function<void(const QString& message)>;
    // Whether windows can be watched at all: the scheduled round is skipped while they cannot.
    using Watching = std::function<bool()>;

    static constexpr std::chrono::milliseconds kAnswerLimit{3000};
    // Second 55 of every minute.
    static constexpr CheckSchedule kSchedule{60, 55};

    AppLivenessCheck(MonitorState& state, RunLog& log, platform::WindowService& windows,
                     Watching watching = {}, QString procRoot = QStringLiteral("/proc"),
                     std::chrono::milliseconds answerLimit = kAnswerLimit,
                     std::int64_t ownProcess = QCoreApplication::applicationPid());

    // Log flag 1 = the Test button, 0 = the scheduled check. `done` gets the message once the
    // outcome is applied (empty when AppName is empty).
    void AppCheck(std::uint8_t logFlag, Done done = {});

    QString id() const override { return QStringLiteral("app"); }
    QStringList settings() const override { return {QStringLiteral("AppName")}; }
    CheckSchedule schedule() const override { return kSchedule; }
    void RunScheduled() override;
    void RunNow(std::function<void()> done = {}) override;

private:
    struct Round {
        QString appName;
        std::uint8_t logFlag;
        Done done;
        // Set once the display kept the round waiting: until when it may.
        std::optional<std::chrono::steady_clock::time_point> displayDeadline;
    };

    // The first window titled `appName` that is not one of this process's own.
    platform::WindowId watchedWindow(const QString& appName);
    void judge(Round round);
    void awaitDisplay(Round round);
    void displaySilent(const Round& round);
    void sayHidden(platform::WindowId window, std::int64_t pid, const QString& appName);
    void finish(const QString& appName, std::uint8_t logFlag, bool passed, const Done& done);

    MonitorState& state_;
    platform::WindowService& windows_;
    Watching watching_;
    QString procRoot_;
    std::chrono::milliseconds answerLimit_;
    std::int64_t ownProcess_;
    SaidOnce displayProblem_;
    SaidOnce displaySilent_;
    platform::WindowId unjudgedWindow_ = 0; // the last window said to be beyond judging
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // probes outliving us are dropped
    QObject timers_;                                        // display waits die with the check
};
