#pragma once

#include "platform/WindowService.h"
#include "platform/linux/XcbWindowService.h"
#include "support/PrivateXServer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

// The display that scripts/test started (Xvfb with openbox), or empty.
QByteArray TestDisplay();

// A titled top-level window in a helper process (brindlecove-test-window) on the test display,
// or on `display`.
class TestWindow {
public:
    // Starts it and waits until it is mapped and, on a display with a window manager, until the
    // manager lists it; id() is 0 when that failed.
    TestWindow(const QString& title, const QStringList& flags = {},
               const QByteArray& display = TestDisplay());
    ~TestWindow();

    platform::WindowId id() const { return id_; }
    qint64 pid() const { return process_.processId(); }
    void Hang();   // SIGSTOP: the window stays, its process answers nothing
    void Resume(); // SIGCONT
    // Waits until the helper has ended (an --orphan helper ends by itself).
    bool Ended() { return process_.waitForFinished(5000); }
    // Asks the window manager to make it the active window (without one, gives it the input
    // focus) and waits until it is.
    bool Activate();

private:
    QProcess process_;
    QByteArray display_;
    platform::WindowId id_ = 0;
};

// openbox on a display of the test's own, which the test ends as a user or a crash would.
class WindowManager {
public:
    // Starts it and waits until it has put up its _NET_SUPPORTING_WM_CHECK window; false when it
    // did not come up.
    bool Start(const QByteArray& display);
    ~WindowManager();
    // Sends `signal` (SIGTERM: it tidies up and leaves; SIGKILL: it leaves everything behind) and
    // waits until it has ended.
    bool End(int signal);

private:
    QProcess process_;
};

// True while a window manager runs on `display`: _NET_SUPPORTING_WM_CHECK names a window that
// names itself, which goes with the manager's connection.
bool WindowManagerRuns(const QByteArray& display);

// Ends the X client that made `window` (XKillClient), which takes its windows with it.
void KillClientOf(platform::WindowId window);

// `title` with this process's id behind it, so runs side by side never see each other's windows.
QString UniqueTitle(const char* title);

// A test on the shared display with a window service connected to it; skipped when no display
// is given. A fixture that derives returns from its own SetUp when this one skipped or failed.
class OnTestDisplay : public ::testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<platform::XcbWindowService> windows;
};
