// The gaps between feeds as a board sees them, with the whole window program running (no web
// view) on an X server of the bench's own, the application check watching a real window there.
// The board is a pseudo-terminal read by a thread of its own that time-stamps every feed byte.
// Optionally the X server is stopped (SIGSTOP) for a while: the app check comes at second 55 of
// the run, so a stop from second 45 for 15 s holds the display over it.
//
// Usage: brindlecove-bench-window-feed-gap [build dir] [seconds, default 180]
//                                           [stop X at second, 0 = never] [for seconds, 15]
#include "FeedStampBoard.h"
#include "ProcessSampling.h"
#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const char kWatchedTitle[] = "bench-rig-miner";

} // namespace

int main(int argc, char** argv) {
    using Clock = FeedStampBoard::Clock;
    QCoreApplication qtApp(argc, argv);
    const QString buildDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    const int seconds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 180;
    const int stopAt = argc > 3 ? std::atoi(argv[3]) : 0;
    const int stopFor = argc > 4 ? std::atoi(argv[4]) : 15;

    QTemporaryDir home;
    FeedStampBoard board(home.filePath(QStringLiteral("ttyBOARD")));
    PrivateXServer x;
    if (!board.plug() || !x.Start()) {
        std::fprintf(stderr, "no pseudo-terminal or no Xvfb\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.display()));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("BRINDLECOVE_HOME"), home.path());
    env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), QString());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("xdg")));

    QProcess windowManager;
    QProcess watched;
    QProcess program;
    for (QProcess* p : {&windowManager, &watched, &program}) {
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
    }
    windowManager.start(QStringLiteral("openbox"), {});
    watched.start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-title"), QString::fromLatin1(kWatchedTitle), QStringLiteral("mining")});
    QThread::msleep(1000); // the window manager manages the watched window by now

    QDir().mkpath(home.filePath(QStringLiteral("sys")));
    QDir().mkpath(home.filePath(QStringLiteral("dev")));
    QFile config(home.filePath(QStringLiteral("config.inf")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write("timeout=180;//\r\nTimedRestartDays=0;//\r\nHttpName=;//\r\nAppName=" +
                 QByteArray(kWatchedTitle) + ";//\r\nVideoCardMonitor=0;//\r\nCheck_Minimize=0;//");
    config.close();

    const Clock::time_point started = Clock::now();
    program.start(buildDir + QStringLiteral("/brindlecove"),
                  {QStringLiteral("--no-webview"), QStringLiteral("--no-autostart"),
                   QStringLiteral("--serial-ports"), board.linkPath(), QStringLiteral("--sysfs"),
                   home.filePath(QStringLiteral("sys")), QStringLiteral("--devfs"),
                   home.filePath(QStringLiteral("dev"))});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s/brindlecove\n", qPrintable(buildDir));
        return 1;
    }

    Clock::time_point stoppedAt{};
    Clock::time_point continuedAt{};
    const Clock::time_point end = started + std::chrono::seconds(seconds);
    while (Clock::now() < end && program.state() == QProcess::Running) {
        const Clock::time_point now = Clock::now();
        if (stopAt > 0 && stoppedAt == Clock::time_point{} &&
            now >= started + std::chrono::seconds(stopAt)) {
            x.Stop();
            stoppedAt = now;
        }
        if (stoppedAt != Clock::time_point{} && continuedAt == Clock::time_point{} &&
            now >= stoppedAt + std::chrono::seconds(stopFor)) {
            x.Continue();
            continuedAt = now;
        }
        QThread::msleep(20);
    }
    x.Continue();
    StopProcess(program);
    StopProcess(watched);
    StopProcess(windowManager);

    const std::vector<Clock::time_point> feeds = board.feeds();
    const FeedGaps gaps = GapsOf(feeds);
    if (gaps.seconds.empty()) {
        std::fprintf(stderr, "the board saw %zu feeds: no link?\n", feeds.size());
        return 1;
    }
    const double linkedAfter = std::chrono::duration<double>(feeds.front() - started).count();
    std::printf(
        "window feeds %zu, first %.1f s after the start%s%s; gaps min %.4f median %.4f max "
        "%.4f s; outside 1.000 +- 0.02 s: %d; over 1.05 s: %d\n",
        feeds.size(), linkedAfter, board.realTime() ? "" : ", board not real-time",
        stopAt > 0
            ? qPrintable(QStringLiteral(", X stopped %1 s from second %2").arg(stopFor).arg(stopAt))
            : "",
        gaps.min, gaps.median, gaps.max, gaps.outsideTwoHundredths, gaps.over105);
    // Where the misses fall, in seconds after the first feed: start-ups side by side, the app
    // check's second, or nothing in particular.
    QString misses;
    for (std::size_t i = 0; i < gaps.seconds.size(); ++i) {
        if (gaps.seconds[i] < 0.98 || gaps.seconds[i] > 1.02)
            misses += QStringLiteral(" %1 s: %2;")
                          .arg(std::chrono::duration<double>(feeds[i + 1] - feeds.front()).count(),
                               0, 'f', 1)
                          .arg(gaps.seconds[i], 0, 'f', 4);
    }
    if (!misses.isEmpty())
        std::printf("  outside +- 0.02 s at%s\n", qPrintable(misses));
    return 0;
}
