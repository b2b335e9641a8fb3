// The gaps between feeds as a board sees them, with the client's core running headless (the
// whole ClientApp, no window): the board is a pseudo-terminal read by a thread of its own, which
// answers the probe and time-stamps every feed byte on arrival.
//
// Usage: brindlecove-bench-core-feed-gap [seconds after the link, default 180]
#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "support/PtyBoard.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qtApp(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 180;

    QTemporaryDir home;
    PtyBoard board(home.filePath(QStringLiteral("ttyBOARD")));
    if (!board.plug()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    std::mutex lock;
    std::vector<Clock::time_point> feeds;
    std::atomic<bool> running{true};
    std::thread boardThread([&] {
        while (running) {
            pollfd p{board.master(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const Clock::time_point now = Clock::now();
            unsigned char bytes[64];
            const ssize_t n = ::read(board.master(), bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == 0x80) {
                    const unsigned char answer[] = {0x81, 0x01, 0x05};
                    (void)!::write(board.master(), answer, sizeof answer);
                } else if (bytes[i] >= 0x01 && bytes[i] <= 0x7F) {
                    const std::lock_guard<std::mutex> held(lock);
                    feeds.push_back(now);
                }
            }
        }
    });

    Environment env;
    env.home = home.path();
    env.serialPorts = board.linkPath();
    env.sysfsRoot = home.filePath(QStringLiteral("sys"));
    env.devfsRoot = home.filePath(QStringLiteral("dev"));
    ClientApp app(env, LinuxClientServices(env));
    app.EndProgram = [] {};
    app.StartUp();

    QTimer watch;
    Clock::time_point linkedAt{};
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (linkedAt == Clock::time_point{} && app.tmrComm().isActive())
            linkedAt = Clock::now();
        if (linkedAt != Clock::time_point{} &&
            Clock::now() - linkedAt > std::chrono::seconds(seconds))
            qtApp.quit();
    });
    watch.start(500);
    QTimer::singleShot((seconds + 30) * 1000, &qtApp, &QCoreApplication::quit);
    qtApp.exec();
    app.ShutDown();
    running = false;
    boardThread.join();

    if (feeds.size() < 3) {
        std::fprintf(stderr, "the board saw %zu feeds: no link?\n", feeds.size());
        return 1;
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < feeds.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(feeds[i] - feeds[i - 1]).count());
    // The gap after the feed that comes with the link is the timer's first interval.
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    int outside = 0;
    int over105 = 0;
    for (const double g : gaps) {
        outside += (g < 0.98 || g > 1.02) ? 1 : 0;
        over105 += g > 1.05 ? 1 : 0;
    }
    std::printf("feeds %zu over %d s; gaps min %.4f median %.4f max %.4f s; outside 1.000 +- "
                "0.02 s: %d; over 1.05 s: %d\n",
                feeds.size(), seconds, sorted.front(), sorted[sorted.size() / 2], sorted.back(),
                outside, over105);
    return 0;
}
