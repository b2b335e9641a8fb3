#include "checks/AppLivenessCheck.h"

#include "checks/CheckOutcome.h"
#include "core/EventText.h"
#include "core/Language.h"
#include "platform/ProcessState.h"

#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

AppLivenessCheck::AppLivenessCheck(MonitorState& state, RunLog& log,
                                   platform::WindowService& windows, Watching watching,
                                   QString procRoot, std::chrono::milliseconds answerLimit,
                                   std::int64_t ownProcess)
    : Check([&log](const event::Event& event) { log.Write(event); }), state_(state),
      windows_(windows), watching_(std::move(watching)), procRoot_(std::move(procRoot)),
      answerLimit_(answerLimit), ownProcess_(ownProcess) {}

void AppLivenessCheck::RunScheduled() {
    if (!watching_ || watching_())
        AppCheck(0);
}

void AppLivenessCheck::RunNow(std::function<void()> done) {
    AppCheck(1, [done = std::move(done)](const QString&) {
        if (done)
            done();
    });
}

platform::WindowId AppLivenessCheck::watchedWindow(const QString& appName) {
    // Another copy of this program on the same display shows the same caption; our own window
    // always answers, so it must never stand in for the one that is watched.
    for (const platform::WindowId window : windows_.FindTopLevels(appName)) {
        std::int64_t owner = windows_.ProcessId(window);
        if (owner == 0)
            owner = windows_.OwnerProcessId(window);
        if (owner != ownProcess_)
            return window;
    }
    return 0;
}

void AppLivenessCheck::AppCheck(std::uint8_t logFlag, Done done) {
    if (state_.AppName.isEmpty()) {
        if (done)
            done(QString());
        return;
    }

    const QString displayProblem = windows_.error();
    if (!displayProblem.isEmpty() && displayProblem_.First())
        Say(event::Note{event::LineId::WindowListUnread, {displayProblem}});
    judge(Round{state_.AppName, logFlag, std::move(done), std::nullopt});
}

void AppLivenessCheck::judge(Round round) {
    // Everything the display is asked first: a display that stops answering on the way leaves
    // answers that say nothing, and Answering() tells so after the last of them.
    const platform::WindowId window = watchedWindow(round.appName);
    const bool takesPing = window != 0 && windows_.TakesPing(window);
    const std::int64_t pid = window != 0 && !takesPing ? windows_.ProcessId(window) : 0;
    const std::int64_t owner =
        window != 0 && !takesPing && pid == 0 ? windows_.OwnerProcessId(window) : 0;
    if (!windows_.Answering()) {
        awaitDisplay(std::move(round));
        return;
    }

    state_.AppWindow = window;
    if (window == 0) {
        finish(round.appName, round.logFlag, false, round.done);
        return;
    }
    if (takesPing) {
        std::weak_ptr<int> alive = alive_;
        windows_.Ping(window, answerLimit_,
                      [this, alive, round = std::move(round)](platform::PingOutcome outcome) {
                          if (alive.expired())
                              return;
                          if (outcome == platform::PingOutcome::DisplaySilent)
                              displaySilent(round);
                          else
                              finish(round.appName, round.logFlag,
                                     outcome == platform::PingOutcome::Answered, round.done);
                      });
        return;
    }
    if (pid != 0) {
        const platform::ProcessRun run = platform::ReadProcessRun(procRoot_, pid);
        if (run == platform::ProcessRun::Hidden)
            sayHidden(window, pid, round.appName);
        finish(round.appName, round.logFlag,
               run == platform::ProcessRun::Running || run == platform::ProcessRun::Hidden,
               round.done);
        return;
    }
    // The owner the X server knows. Its windows go with its connection when it ends, so a
    // process that cannot be found lives in another pid namespace: that says nothing.
    const platform::ProcessRun run =
        owner != 0 ? platform::ReadProcessRun(procRoot_, owner) : platform::ProcessRun::Gone;
    if (run == platform::ProcessRun::Hidden) {
        sayHidden(window, owner, round.appName);
    } else if (run == platform::ProcessRun::Gone && unjudgedWindow_ != window) {
        unjudgedWindow_ = window;
        Say(event::Note{event::LineId::AppHangUnjudged, {round.appName}});
    }
    finish(round.appName, round.logFlag, run != platform::ProcessRun::Stopped, round.done);
}

void AppLivenessCheck::sayHidden(platform::WindowId window, std::int64_t pid,
                                 const QString& appName) {
    // /proc mounted with hidepid shows another user's processes to nobody but root.
    if (unjudgedWindow_ == window)
        return;
    unjudgedWindow_ = window;
    Say(event::Note{event::LineId::AppProcessHidden, {QString::number(pid), appName}});
}

void AppLivenessCheck::displaySilent(const Round& round) {
    // A window cannot answer through a display that answers nobody: nothing is judged, nothing
    // is asked for, and the state stays as the last judged round left it.
    const event::Note silent{event::LineId::DisplaySilent, {round.appName}};
    if (displaySilent_.First() || round.logFlag == 1)
        Say(silent);
    if (round.done)
        round.done(event::LogLine(silent, state_.Language));
}

void AppLivenessCheck::awaitDisplay(Round round) {
    const auto now = std::chrono::steady_clock::now();
    if (!round.displayDeadline)
        round.displayDeadline = now + answerLimit_;
    const auto left =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(*round.displayDeadline - now), 0ms);
    struct Wait {
        bool over = false;
        Round round;
    };
    auto wait = std::make_shared<Wait>(Wait{false, std::move(round)});
    std::weak_ptr<int> alive = alive_;
    windows_.WhenAnswering([this, alive, wait] {
        if (wait->over || alive.expired())
            return;
        wait->over = true;
        judge(std::move(wait->round));
    });
    QTimer::singleShot(left, Qt::PreciseTimer, &timers_, [this, wait] {
        if (wait->over)
            return;
        wait->over = true;
        displaySilent(wait->round);
    });
}

void AppLivenessCheck::finish(const QString& appName, std::uint8_t logFlag, bool passed,
                              const Done& done) {
    displaySilent_.Forget(); // judged: a later silence is news again
    QString message;
    if (passed) {
        message = state_.Language == 1 ? QStringLiteral("正在监控程序：") + appName +
                                             QStringLiteral(",该程序正在运行!")
                                       : appName + QStringLiteral(".exe is running!");
        if (state_.State == StateAppStopped)
            state_.State = StateNormal;
        // Only the Test button's pass is said.
        Report(true, logFlag == 1, message, event::Severity::Info, logFlag == 1);
    } else {
        message = state_.Language == 1
                      ? QStringLiteral("正在监控程序：") + appName +
                            QStringLiteral(",该程序已停止运行!稍后将重启系统!")
                      : appName + QStringLiteral(
                                      ".exe is stopped!Restart the system automatically later!");
        EnterFailedState(state_, StateAppStopped);
        Report(false, logFlag == 1, message, event::Severity::Warning);
        // The Test button only tells; the scheduled round asks for the restart.
        if (logFlag == 0)
            AskRestart({event::ResetAsk::Check, QStringLiteral("app-stopped"),
                        Tr(state_, "程序停止运行: ", "application stopped: ") + appName});
    }
    if (done)
        done(message);
}
