#include "app/TitleCapture.h"

#include "core/Language.h"

TitleCapture::TitleCapture(MonitorState& state, platform::WindowService& windows, View view,
                           std::int64_t ownProcess)
    : state_(state), windows_(windows), view_(std::move(view)), ownProcess_(ownProcess) {}

void TitleCapture::AutoGetClick() {
    view_.SetTimerRunning(true);
    view_.SetAutoGetGreen(true);
    view_.SetStatusText(Tr(state_, "将鼠标点击一下被监控的程序即可自动获取程序窗口名称",
                           "Click the monitored application window"));
}

void TitleCapture::Timer3Tick() {
    const platform::WindowId window = windows_.ActiveWindow();
    if (window == state_.LastForeground)
        return;
    state_.LastForeground = window;
    if (window == 0 || window == view_.OwnWindow() || windows_.ProcessId(window) == ownProcess_)
        return;
    // A click on the desktop or a panel is no choice of a program, and an empty AppName would
    // switch the application check off without a word.
    if (windows_.IsDesktopOrDock(window))
        return;
    const QString title = windows_.Title(window);
    if (!title.isEmpty() && title != view_.OwnCaption())
        view_.SetAppNameText(title);
}
