#pragma once

#include "platform/WindowService.h"

#include <QByteArray>

#include <memory>

namespace platform {

// WindowService over X11 (xcb with xcb-ewmh, and xcb-res for the owner of a window). Pongs arrive
// on the Qt event loop through a socket notifier on the X connection, so a probe never blocks the
// thread. No call waits on the display longer than kReplyWait for a reply, or than what its late
// replies took of late (up to kMostReplyWait): one that is later leaves the service not answering
// until it comes.
class XcbWindowService final : public WindowService {
public:
    // `display` as in $DISPLAY; empty = the default display.
    explicit XcbWindowService(const QByteArray& display = {});
    ~XcbWindowService() override;

    static constexpr std::chrono::milliseconds kReplyWait{20};
    static constexpr std::chrono::milliseconds kMostReplyWait{200};

    QString error() const override;
    bool Answering() override;
    void WhenAnswering(std::function<void()> then) override;
    WindowId FindTopLevel(const QString& title) override;
    std::vector<WindowId> FindTopLevels(const QString& title) override;
    QString Title(WindowId window) override;
    WindowId ActiveWindow() override;
    bool TakesPing(WindowId window) override;
    std::int64_t ProcessId(WindowId window) override;
    std::int64_t OwnerProcessId(WindowId window) override;
    bool IsDesktopOrDock(WindowId window) override;
    void Ping(WindowId window, std::chrono::milliseconds limit,
              std::function<void(PingOutcome)> done) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace platform
