// From a failed check to the reset byte at a board on a pseudo-terminal, through the whole client:
// the gate (the history record flushed with its folder, sync() waited for up to 2 s) and the link,
// against the link's own reset (its run log line and that file's flush) without them.
//
// Usage: brindlecove-bench-check-to-board [folder for the files, default a temporary one]
//        [runs, default 50]

#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "link/FeedThread.h"
#include "link/LinkSearch.h"
#include "support/PtyBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.3f ms  worst %8.3f ms  (%zu runs)\n", what, ms[ms.size() / 2],
                ms.back(), ms.size());
}

// Reads the board's side until the reset byte; false after two seconds without it.
bool ReadUntilReset(int master) {
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 2000) {
        pollfd in{master, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0)
            continue;
        unsigned char bytes[64];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i)
            if (bytes[i] == 0xFF)
                return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qtApp(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    PtyBoard board(temporary.filePath(QStringLiteral("ttyBOARD")));
    if (!board.plug()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    Environment env;
    env.home = folder;
    env.serialPorts = board.linkPath();
    env.sysfsRoot = temporary.filePath(QStringLiteral("sys"));
    env.devfsRoot = temporary.filePath(QStringLiteral("dev"));
    // Each run a minute later, so that the gate writes every run's record instead of taking it for
    // the same failure again.
    qint64 shift = 0;
    ClientServices services = LinuxClientServices(env);
    services.endProgram = [] {};
    ClientApp app(env, std::move(services),
                  [&shift] { return QDateTime::currentDateTime().addSecs(shift); });
    app.StartUp();
    for (int tick = 0; tick < 400 && !app.feeding(); ++tick) {
        app.SearchTick();
        unsigned char bytes[64];
        const ssize_t n = ::read(board.master(), bytes, sizeof bytes);
        if (n > 0 && bytes[n - 1] == 0x80) {
            const unsigned char answer[] = {0x81, 0x01, 0x05};
            (void)!::write(board.master(), answer, sizeof answer);
        }
        QCoreApplication::processEvents();
        ::usleep(20000);
    }
    if (!app.feeding()) {
        std::fprintf(stderr, "the board was not found on %s\n", qPrintable(board.linkPath()));
        return 1;
    }
    // The measure alone: no feed or tick in between (no event loop runs from here).
    app.supervisionTimer().stop();
    app.parts().link.feed->Stop();

    QElapsedTimer clock;
    std::vector<double> bare;
    std::vector<double> gated;
    for (int i = 0; i < runs; ++i) {
        shift += 60;
        clock.start();
        app.parts().link.search->SendResetCommand();
        if (!ReadUntilReset(board.master()))
            return std::fprintf(stderr, "no reset byte without the gate\n"), 1;
        bare.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        app.RequestRestart({event::ResetAsk::Check, QStringLiteral("host-unreachable"),
                            QStringLiteral("cannot reach the bench's host")});
        if (!ReadUntilReset(board.master()))
            return std::fprintf(stderr, "no reset byte through the gate\n"), 1;
        gated.push_back(clock.nsecsElapsed() / 1e6);
    }
    app.ShutDown();
    std::printf("ResetHistory.jsonl and RunLog.txt in %s\n", qPrintable(folder));
    Report("link only (run log line and its flush)", bare);
    Report("with history record, fsync and sync", gated);
    return 0;
}
