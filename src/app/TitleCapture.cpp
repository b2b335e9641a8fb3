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
    if (!windows_.Answering() || window == state_.LastForeground)
        return;
    // Everything the display is asked before the window counts as seen: one that stops answering
    // on the way leaves the window for a later tick.
    const bool ours =
        window == 0 || window == view_.OwnWindow() || windows_.ProcessId(window) == ownProcess_;
    // A click on the desktop or a panel is no choice of a program, and an empty AppName would
    // switch the application check off without a word.
    const bool passedOver = ours || windows_.IsDesktopOrDock(window);
    const QString title = passedOver ? QString() : windows_.Title(window);
    if (!windows_.Answering())
        return;
    state_.LastForeground = window;
    if (!title.isEmpty() && title != view_.OwnCaption())
        view_.SetAppNameText(title);
}
