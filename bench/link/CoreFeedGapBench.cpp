// The gaps between feeds as a board sees them, with the client's core running headless (the
// whole ClientApp, no window): the board is a pseudo-terminal read by a thread of its own, which
// answers the probe and time-stamps every feed byte on arrival.
//
// Usage: brindlecove-bench-core-feed-gap [seconds after the link, default 180]
#include "FeedStampBoard.h"
#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using Clock = FeedStampBoard::Clock;
    QCoreApplication qtApp(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 180;

    QTemporaryDir home;
    FeedStampBoard board(home.filePath(QStringLiteral("ttyBOARD")));
    if (!board.plug()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }

    Environment env;
    env.home = home.path();
    env.serialPorts = board.linkPath();
    env.sysfsRoot = home.filePath(QStringLiteral("sys"));
    env.devfsRoot = home.filePath(QStringLiteral("dev"));
    ClientServices services = LinuxClientServices(env);
    services.endProgram = [] {};
    ClientApp app(env, std::move(services));
    app.StartUp();

    QTimer watch;
    Clock::time_point linkedAt{};
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (linkedAt == Clock::time_point{} && app.feeding())
            linkedAt = Clock::now();
        if (linkedAt != Clock::time_point{} &&
            Clock::now() - linkedAt > std::chrono::seconds(seconds))
            qtApp.quit();
    });
    watch.start(500);
    QTimer::singleShot((seconds + 30) * 1000, &qtApp, &QCoreApplication::quit);
    qtApp.exec();
    app.ShutDown();

    const FeedGaps gaps = GapsOf(board.feeds());
    if (gaps.seconds.empty()) {
        std::fprintf(stderr, "the board saw %zu feeds: no link?\n", board.feeds().size());
        return 1;
    }
    std::printf("feeds %zu over %d s%s; gaps min %.4f median %.4f max %.4f s; outside 1.000 +- "
                "0.02 s: %d; over 1.05 s: %d\n",
                gaps.seconds.size() + 1, seconds, board.realTime() ? "" : ", board not real-time",
                gaps.min, gaps.median, gaps.max, gaps.outsideTwoHundredths, gaps.over105);
    return 0;
}
