#include "checks/AppLivenessCheck.h"

#include "checks/CheckOutcome.h"
#include "core/Language.h"
#include "platform/ProcessState.h"

AppLivenessCheck::AppLivenessCheck(MonitorState& state, RunLog& log,
                                   platform::WindowService& windows,
                                   std::function<void()> requestRestart, QString procRoot,
                                   std::chrono::milliseconds answerLimit, std::int64_t ownProcess)
    : state_(state), log_(log), windows_(windows), requestRestart_(std::move(requestRestart)),
      procRoot_(std::move(procRoot)), answerLimit_(answerLimit), ownProcess_(ownProcess) {}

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
    const QString appName = state_.AppName;

    const QString displayProblem = windows_.error();
    if (!displayProblem.isEmpty() && displayProblem_.First()) {
        log_.WriteLog(Tr(state_, "无法读取窗口列表: ", "Cannot read the window list: ") +
                      displayProblem);
    }

    state_.AppWindow = watchedWindow(appName);
    const platform::WindowId window = state_.AppWindow;
    if (window == 0) {
        finish(appName, logFlag, false, done);
        return;
    }
    if (windows_.TakesPing(window)) {
        std::weak_ptr<int> alive = alive_;
        windows_.Ping(window, answerLimit_, [this, alive, appName, logFlag, done](bool answered) {
            if (!alive.expired())
                finish(appName, logFlag, answered, done);
        });
        return;
    }
    if (const std::int64_t pid = windows_.ProcessId(window); pid != 0) {
        const bool running =
            platform::ReadProcessRun(procRoot_, pid) == platform::ProcessRun::Running;
        finish(appName, logFlag, running, done);
        return;
    }
    // The owner the X server knows. Its windows go with its connection when it ends, so a
    // process that /proc does not show lives in another pid namespace: that says nothing.
    const std::int64_t owner = windows_.OwnerProcessId(window);
    const platform::ProcessRun run =
        owner != 0 ? platform::ReadProcessRun(procRoot_, owner) : platform::ProcessRun::Gone;
    if (run == platform::ProcessRun::Gone && unjudgedWindow_ != window) {
        unjudgedWindow_ = window;
        log_.WriteLog(Tr(state_, "无法判断程序是否停止响应,窗口存在即视为正常: ",
                         "Cannot tell whether the application hangs, its window passes while it "
                         "exists: ") +
                      appName);
    }
    finish(appName, logFlag, run != platform::ProcessRun::Stopped, done);
}

void AppLivenessCheck::finish(const QString& appName, std::uint8_t logFlag, bool passed,
                              const Done& done) {
    QString message;
    if (passed) {
        message = state_.Language == 1 ? QStringLiteral("正在监控程序：") + appName +
                                             QStringLiteral(",该程序正在运行!")
                                       : appName + QStringLiteral(".exe is running!");
        if (logFlag == 1)
            log_.WriteLog(message);
        if (state_.State == StateAppStopped)
            state_.State = StateNormal;
    } else {
        message = state_.Language == 1
                      ? QStringLiteral("正在监控程序：") + appName +
                            QStringLiteral(",该程序已停止运行!稍后将重启系统!")
                      : appName + QStringLiteral(
                                      ".exe is stopped!Restart the system automatically later!");
        EnterFailedState(state_, StateAppStopped);
        log_.WriteLog(message);
        if (logFlag == 0)
            requestRestart_();
    }
    if (done)
        done(message);
}
