// Soak of the application check with two clients on one display: how often does a watched
// window whose process is stopped get through three scheduled checks without a failure?
//
// Usage: brindlecove-soak-app-check RUNS [helper|client]
//   helper: both clients watch a stopped helper window (brindlecove-test-window).
//   client: both clients show the program's caption; the second is stopped and the first
//           watches that caption, as one copy of the program watching another.
// Needs an X display with a window manager: BRINDLECOVE_TEST_DISPLAY, else DISPLAY. Load the
// machine alongside (stress-ng --cpu 2) to shake the timing.
//
// Internally it starts itself as a client: brindlecove-soak-app-check --client OWN APPNAME
// CHECKS prints "ready" once its window is shown, waits for a line on its input, then runs the
// checks one after the other and prints "failed N".

#include "checks/AppLivenessCheck.h"
#include "core/LogBox.h"
#include "core/RunLog.h"
#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/XcbWindowService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

const QString kCaption = QStringLiteral("Brindlecove V4.036");

QByteArray SoakDisplay() {
    QByteArray display = qgetenv("BRINDLECOVE_TEST_DISPLAY");
    return display.isEmpty() ? qgetenv("DISPLAY") : display;
}

int RunClient(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", SoakDisplay());
    QApplication app(argc, argv);
    const QString own = QString::fromLocal8Bit(argv[2]);
    const QString appName = QString::fromLocal8Bit(argv[3]);
    const int checks = std::atoi(argv[4]);

    QWidget window;
    window.setWindowTitle(own);
    window.resize(200, 100);
    window.show();
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 20);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;

    QTemporaryDir home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log(state, box, home.filePath(QStringLiteral("RunLog.txt")),
               std::make_shared<platform::LinuxFileSync>());
    platform::XcbWindowService windows(SoakDisplay());
    int failed = 0;
    // BRINDLECOVE_SOAK_TAKE_OWN=1: as before the mend, any window with the title may be taken.
    const std::int64_t ownProcess = qEnvironmentVariableIntValue("BRINDLECOVE_SOAK_TAKE_OWN") == 1
                                        ? -1
                                        : QCoreApplication::applicationPid();
    AppLivenessCheck check(state, log, windows, AppLivenessCheck::Watching{},
                           QStringLiteral("/proc"), AppLivenessCheck::kAnswerLimit, ownProcess);
    check.Connect({{}, [&](const event::ResetReason&) { ++failed; }});
    state.AppName = appName;
    for (int i = 0; i < checks; ++i) {
        bool over = false;
        check.AppCheck(0, [&](const QString&) { over = true; });
        while (!over)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        std::fprintf(stderr, "check %d: window %u%s, failures so far %d\n", i + 1, state.AppWindow,
                     state.AppWindow == 0 ? " (none)"
                     : state.AppWindow == static_cast<platform::WindowId>(window.winId())
                         ? " (its own)"
                         : "",
                     failed);
    }
    std::printf("failed %d\n", failed);
    std::fflush(stdout);
    return 0;
}

struct Client {
    QProcess process;

    void Start(const QString& own, const QString& appName) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--client"), own, appName, QStringLiteral("3")});
        process.start();
    }
    bool Ready() { return ReadLine().startsWith("ready"); }
    void Go() { process.write("go\n"); }
    int Failed() {
        const QByteArray line = ReadLine(30000);
        return line.startsWith("failed ") ? line.mid(7).trimmed().toInt() : -1;
    }
    QByteArray ReadLine(int limitMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && clock.elapsed() < limitMs)
            process.waitForReadyRead(100);
        return process.readLine();
    }
    ~Client() {
        process.kill();
        process.waitForFinished(3000);
    }
};

void Stop(qint64 pid) {
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
}

// One run; returns how many watching clients saw no failure, or -1 when the run broke.
int RunOnce(const QString& mode, int run) {
    if (mode == QStringLiteral("helper")) {
        const QString title =
            QStringLiteral("Hung miner %1-%2").arg(QCoreApplication::applicationPid()).arg(run);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(SoakDisplay()));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(BC_TEST_WINDOW_PROGRAM), {title});
        if (!helper.waitForReadyRead(5000))
            return -1;
        Stop(helper.processId());
        Client a, b;
        a.Start(kCaption, title);
        b.Start(kCaption, title);
        if (!a.Ready() || !b.Ready())
            return -1;
        a.Go();
        b.Go();
        const int fa = a.Failed(), fb = b.Failed();
        helper.kill();
        helper.waitForFinished(3000);
        if (fa < 0 || fb < 0)
            return -1;
        return (fa == 0) + (fb == 0);
    }
    // Two copies of the program started about together, in either order, as autostart does; one
    // hangs, the other watches it.
    Client watcher, watched;
    const bool watcherFirst = QRandomGenerator::global()->bounded(2) == 1;
    (watcherFirst ? watcher : watched).Start(kCaption, kCaption);
    QThread::msleep(QRandomGenerator::global()->bounded(400));
    (watcherFirst ? watched : watcher).Start(kCaption, kCaption);
    if (!watcher.Ready() || !watched.Ready())
        return -1;
    Stop(watched.process.processId());
    watcher.Go();
    const int failed = watcher.Failed();
    return failed < 0 ? -1 : failed == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string_view(argv[1]) == "--client")
        return RunClient(argc, argv);
    QCoreApplication app(argc, argv);
    if (SoakDisplay().isEmpty()) {
        std::fprintf(stderr, "no X display: set BRINDLECOVE_TEST_DISPLAY or DISPLAY\n");
        return 2;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("client");
    int missed = 0, broken = 0;
    for (int run = 0; run < runs; ++run) {
        const int r = RunOnce(mode, run);
        if (r < 0)
            ++broken;
        else
            missed += r;
        std::printf("run %d: %s\n", run + 1,
                    r < 0 ? "broken" : (r > 0 ? "NO FAILURE SEEN" : "failed as it should"));
        std::fflush(stdout);
    }
    std::printf("%s: %d runs, %d watchers saw no failure, %d runs broken\n",
                mode.toLocal8Bit().constData(), runs, missed, broken);
    return 0;
}
