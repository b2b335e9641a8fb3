#include "X11TestSupport.h"
#include "support/WaitUntil.h"

#include "platform/ProcessState.h"
#include "platform/linux/XcbWindowService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <csignal>
#include <cstdlib>

QByteArray TestDisplay() {
    return qgetenv("BRINDLECOVE_TEST_DISPLAY");
}

QString UniqueTitle(const char* title) {
    return QString::fromUtf8(title) + QLatin1Char('-') +
           QString::number(QCoreApplication::applicationPid());
}

void OnTestDisplay::SetUp() {
    if (TestDisplay().isEmpty())
        GTEST_SKIP() << "BRINDLECOVE_TEST_DISPLAY is not set: no X display for window tests "
                        "(scripts/test starts one)";
    windows = std::make_unique<platform::XcbWindowService>(TestDisplay());
    ASSERT_TRUE(windows->error().isEmpty()) << windows->error().toStdString();
}

bool WindowManagerRuns(const QByteArray& display) {
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    bool runs = false;
    xcb_ewmh_connection_t ewmh;
    if (!xcb_connection_has_error(conn) &&
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(conn, &ewmh), nullptr)) {
        // A manager that has gone may leave the root's property naming its destroyed window.
        xcb_window_t check = XCB_NONE;
        xcb_window_t self = XCB_NONE;
        runs = xcb_ewmh_get_supporting_wm_check_reply(
                   &ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, ewmh.screens[0]->root), &check,
                   nullptr) == 1 &&
               check != XCB_NONE &&
               xcb_ewmh_get_supporting_wm_check_reply(
                   &ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, check), &self, nullptr) == 1 &&
               self == check;
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(conn);
    return runs;
}

namespace {

bool ClientListHolds(const QByteArray& display, platform::WindowId window) {
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    bool holds = false;
    xcb_ewmh_connection_t ewmh;
    if (!xcb_connection_has_error(conn) &&
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(conn, &ewmh), nullptr)) {
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, 0), &list,
                                           nullptr)) {
            for (std::uint32_t i = 0; i < list.windows_len; ++i)
                holds = holds || list.windows[i] == window;
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(conn);
    return holds;
}

} // namespace

bool WindowManager::Start(const QByteArray& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("openbox"), {});
    if (!process_.waitForStarted(5000) ||
        !WaitUntil([&display] { return WindowManagerRuns(display); }))
        return false;
    // It puts up its check window before it manages anything, and a window mapped in between may
    // stay unmapped for good: a probe window, mapped anew until it is listed, says it is ready.
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(conn)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        xcb_window_t probe = XCB_NONE;
        for (int attempt = 0; attempt < 10 && !ready; ++attempt) {
            probe = xcb_generate_id(conn);
            xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(conn, probe);
            xcb_flush(conn);
            ready = WaitUntil([&] { return ClientListHolds(display, probe); },
                              std::chrono::milliseconds(2000));
            xcb_destroy_window(conn, probe);
            xcb_flush(conn);
        }
        // Gone from the list before the test lists anything.
        WaitUntil([&] { return !ClientListHolds(display, probe); },
                  std::chrono::milliseconds(5000));
    }
    xcb_disconnect(conn);
    return ready;
}

WindowManager::~WindowManager() {
    if (process_.state() != QProcess::NotRunning)
        End(SIGKILL);
}

bool WindowManager::End(int signal) {
    if (process_.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    return process_.waitForFinished(10000);
}

TestWindow::TestWindow(const QString& title, const QStringList& flags, const QByteArray& display)
    : display_(display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display_));
    process_.setProcessEnvironment(env);
    process_.setProgram(QStringLiteral(BC_TEST_WINDOW_PROGRAM));
    process_.setArguments(QStringList{title} + flags);
    process_.start();
    if (!process_.waitForStarted(5000))
        return;
    QByteArray line;
    // Mapped once the window manager, if any, has got to it: seconds on a loaded machine.
    while (!line.endsWith('\n') && process_.waitForReadyRead(20000))
        line += process_.readAll();
    const platform::WindowId window = line.trimmed().toUInt();
    if (window == 0)
        return;
    // Without a window manager the window is there once it is mapped; a window manager lists (and
    // focuses) it a moment later.
    if (!WindowManagerRuns(display_)) {
        id_ = window;
        return;
    }
    // A manager just started, on a loaded machine, may take seconds to get to it.
    if (WaitUntil([this, window] { return ClientListHolds(display_, window); }))
        id_ = window;
}

TestWindow::~TestWindow() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill(); // SIGKILL ends a stopped process too
        process_.waitForFinished(5000);
    }
}

void TestWindow::Hang() {
    ::kill(static_cast<pid_t>(pid()), SIGSTOP);
    // The signal lands a moment later, and the process may show as running once more on its way
    // to the stop: wait until it has stayed stopped for a while.
    int stoppedReads = 0;
    WaitUntil(
        [this, &stoppedReads] {
            const bool stopped = platform::ReadProcessRun(QStringLiteral("/proc"), pid()) ==
                                 platform::ProcessRun::Stopped;
            stoppedReads = stopped ? stoppedReads + 1 : 0;
            return stoppedReads >= 20;
        },
        std::chrono::milliseconds(3000));
}

void TestWindow::Resume() {
    ::kill(static_cast<pid_t>(pid()), SIGCONT);
}

bool TestWindow::Activate() {
    xcb_connection_t* conn = xcb_connect(display_.constData(), nullptr);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return false;
    }
    xcb_ewmh_connection_t ewmh;
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(conn, &ewmh), nullptr)) {
        xcb_disconnect(conn);
        return false;
    }
    if (WindowManagerRuns(display_)) {
        // Source 2: a pager asks, so the window manager does not second-guess focus stealing.
        xcb_ewmh_request_change_active_window(&ewmh, 0, id_, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, XCB_NONE);
    } else {
        // Nobody keeps _NET_ACTIVE_WINDOW: the window with the input focus is the active one.
        xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, id_, XCB_CURRENT_TIME);
    }
    xcb_flush(conn);
    platform::XcbWindowService windows(display_);
    const bool active =
        WaitUntil([&] { return windows.ActiveWindow() == id_; }, std::chrono::milliseconds(5000));
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(conn);
    return active;
}

void KillClientOf(platform::WindowId window) {
    xcb_connection_t* conn = xcb_connect(TestDisplay().constData(), nullptr);
    if (!xcb_connection_has_error(conn)) {
        std::free(xcb_request_check(conn, xcb_kill_client_checked(conn, window)));
    }
    xcb_disconnect(conn);
}
