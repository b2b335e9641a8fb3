// The longest gap between two feeds that a board sees while the X server stops (SIGSTOP) and the
// application check's round comes during the stop. The client is the whole ClientApp on an X
// server of this program's own, watching a window there that would answer; linked to a board on
// a pseudo-terminal that this program plays and time-stamps.
//
// Usage: brindlecove-bench-stopped-display [seconds stopped, default 15] [runs, default 3]
// Each run: the link, 3 s, the stop (the round comes 2 s into it), 5 s after it ends.

#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "platform/linux/XcbWindowService.h"
#include "support/PtyBoard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

struct RunResult {
    bool ok = false;
    qint64 longestGap = 0;    // ms, over the whole run after the link
    qint64 longestInStop = 0; // ms, gaps that end during the stop or within 2 s after it
    std::size_t feeds = 0;
    QString log;
};

RunResult Run(QApplication& qtApp, int stoppedSeconds) {
    RunResult result;
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray number;
    while (!number.endsWith('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return result;
    }
    const QByteArray display = ':' + number.trimmed();

    const QString title = QStringLiteral("Miner %1").arg(QCoreApplication::applicationPid());
    QProcess window;
    QProcessEnvironment windowEnv = QProcessEnvironment::systemEnvironment();
    windowEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    window.setProcessEnvironment(windowEnv);
    window.start(QStringLiteral(BC_TEST_WINDOW_PROGRAM), {title});
    if (!window.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the test window did not start\n");
        return result;
    }

    QTemporaryDir home;
    PtyBoard board(home.filePath(QStringLiteral("ttyBOARD")));
    if (!board.plug()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return result;
    }
    Environment env;
    env.home = home.path();
    env.serialPorts = board.linkPath();
    env.sysfsRoot = home.filePath(QStringLiteral("sys"));
    env.devfsRoot = home.filePath(QStringLiteral("dev"));
    ClientServices services = LinuxClientServices(env);
    services.windows = std::make_unique<platform::XcbWindowService>(display);
    ClientApp app(env, std::move(services));
    app.EndProgram = [] {};

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> feeds;
    QSocketNotifier boardIn(board.master(), QSocketNotifier::Read);
    QObject::connect(&boardIn, &QSocketNotifier::activated, [&] {
        unsigned char bytes[64];
        const ssize_t n = ::read(board.master(), bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == 0x80) {
                const unsigned char answer[] = {0x81, 0x01, 0x05};
                (void)!::write(board.master(), answer, sizeof answer);
            } else if (bytes[i] >= 0x01 && bytes[i] <= 0x7F) {
                feeds.push_back(clock.elapsed());
            }
        }
    });

    app.StartUp();
    app.settings().setTextAppname(title); // after start-up, which loads config.inf

    qint64 linkedAt = -1, stoppedAt = -1, continuedAt = -1;
    const auto signalServer = [&server](int number) {
        ::kill(static_cast<pid_t>(server.processId()), number);
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (linkedAt < 0 && app.timer2().isActive()) {
            linkedAt = now;
            // The application check on the 5th tick from here: 2 s into the stop.
            app.state().RunSeconds = 50;
        }
        if (linkedAt < 0)
            return;
        if (stoppedAt < 0 && now - linkedAt >= 3000) {
            stoppedAt = now;
            signalServer(SIGSTOP);
        }
        if (stoppedAt >= 0 && continuedAt < 0 && now - stoppedAt >= stoppedSeconds * 1000) {
            continuedAt = now;
            signalServer(SIGCONT);
        }
        if (continuedAt >= 0 && now - continuedAt >= 5000)
            qtApp.quit();
    });
    watch.start(10);
    QTimer guard; // a run that never links ends too
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &qtApp, &QCoreApplication::quit);
    guard.start((stoppedSeconds + 40) * 1000);
    qtApp.exec();
    signalServer(SIGCONT);

    app.ShutDown();
    window.kill();
    window.waitForFinished(2000);
    server.terminate();
    server.waitForFinished(5000);

    std::vector<qint64> after;
    for (qint64 t : feeds) {
        if (linkedAt >= 0 && t >= linkedAt)
            after.push_back(t);
    }
    if (after.size() < 2 || continuedAt < 0) {
        std::fprintf(stderr, "the board saw %zu feeds after the link: no link?\n", after.size());
        return result;
    }
    for (std::size_t i = 1; i < after.size(); ++i) {
        const qint64 gap = after[i] - after[i - 1];
        result.longestGap = std::max(result.longestGap, gap);
        if (after[i] > stoppedAt && after[i] <= continuedAt + 2000)
            result.longestInStop = std::max(result.longestInStop, gap);
    }
    result.feeds = after.size();
    result.log = app.runLog().box().text();
    result.ok = true;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    const int stoppedSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    qint64 worst = 0;
    for (int run = 1; run <= runs; ++run) {
        const RunResult r = Run(qtApp, stoppedSeconds);
        if (!r.ok)
            return 1;
        worst = std::max(worst, r.longestGap);
        std::printf("run %d: %zu feeds, longest gap %lld ms (around the stop %lld ms)\n", run,
                    r.feeds, static_cast<long long>(r.longestGap),
                    static_cast<long long>(r.longestInStop));
        if (run == 1)
            std::printf("run log of run 1:\n%s", r.log.toUtf8().constData());
    }
    std::printf("X server stopped %d s, application check during the stop: longest gap over %d "
                "runs %lld ms, within 1050 ms: %s\n",
                stoppedSeconds, runs, static_cast<long long>(worst), worst <= 1050 ? "yes" : "no");
    return 0;
}
