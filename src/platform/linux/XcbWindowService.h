#pragma once

#include "platform/WindowService.h"

#include <QByteArray>

#include <memory>

namespace platform {

// WindowService over X11 (xcb with xcb-ewmh, and xcb-res for the owner of a window). Pongs arrive
// on the Qt event loop through a socket notifier on the X connection, so a probe never blocks the
// thread.
class XcbWindowService final : public WindowService {
public:
    // `display` as in $DISPLAY; empty = the default display.
    explicit XcbWindowService(const QByteArray& display = {});
    ~XcbWindowService() override;

    QString error() const override;
    WindowId FindTopLevel(const QString& title) override;
    std::vector<WindowId> FindTopLevels(const QString& title) override;
    QString Title(WindowId window) override;
    WindowId ActiveWindow() override;
    bool TakesPing(WindowId window) override;
    std::int64_t ProcessId(WindowId window) override;
    std::int64_t OwnerProcessId(WindowId window) override;
    bool IsDesktopOrDock(WindowId window) override;
    void Ping(WindowId window, std::chrono::milliseconds limit,
              std::function<void(bool answered)> done) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace platform
