#include "checks/AppLivenessCheck.h"

#include "core/Language.h"
#include "platform/ProcessState.h"

AppLivenessCheck::AppLivenessCheck(MonitorState& state, RunLog& log,
                                   platform::WindowService& windows,
                                   std::function<void()> requestRestart, QString procRoot,
                                   std::chrono::milliseconds answerLimit)
    : state_(state), log_(log), windows_(windows), requestRestart_(std::move(requestRestart)),
      procRoot_(std::move(procRoot)), answerLimit_(answerLimit) {}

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

    state_.AppWindow = windows_.FindTopLevel(appName);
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
    const std::int64_t pid = windows_.ProcessId(window);
    const bool passed =
        pid == 0 || platform::ReadProcessRun(procRoot_, pid) == platform::ProcessRun::Running;
    finish(appName, logFlag, passed, done);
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
        state_.State = StateAppStopped;
        log_.WriteLog(message);
        if (logFlag == 0)
            requestRestart_();
    }
    if (done)
        done(message);
}
