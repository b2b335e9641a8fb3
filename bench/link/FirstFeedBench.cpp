// The time from start to the first feed byte at the board, with the board on the port the first
// pass reaches last (COM15: the first pass runs COM0 to COM15). Real timers at their real
// intervals: Timer1 50 ms, TMRComm 1000 ms.
#include "BenchLinkParts.h"
#include "link/LinkSearch.h"
#include "support/PtyBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs the link search twice with real Qt timers and the board sixteenth and last in the port
// list: once with the fifteen names before it missing, once with them as silent pseudo-terminals.
// Each run reports the milliseconds from start to link and to the first feed byte. Run wires
// LinkSearch's two callbacks to swap Timer1 and TMRComm, and a socket notifier on the board's
// master answers the probe and stops the loop on the first feed. Result keeps -1 for any moment
// that never came.
struct Result {
    qint64 linkedMs = -1;
    qint64 firstFeedMs = -1;
};

Result Run(bool othersSilent) {
    QTemporaryDir root;
    const QString dir = root.path();
    PtyBoard board(dir + QStringLiteral("/ttyBOARD"));
    if (!board.plug())
        std::fprintf(stderr, "no pseudo-terminal\n");
    std::vector<std::unique_ptr<PtyBoard>> others;
    QStringList ports;
    // Fifteen names go in before the board, so the board is reached only after every other port.
    for (int i = 0; i < 15; ++i) {
        if (othersSilent) {
            others.push_back(
                std::make_unique<PtyBoard>(dir + QStringLiteral("/ttySILENT%1").arg(i)));
            if (!others.back()->plug())
                std::fprintf(stderr, "no pseudo-terminal\n");
            ports << others.back()->linkPath();
        } else {
            ports << dir + QStringLiteral("/ttyNONE%1").arg(i);
        }
    }
    ports << board.linkPath();

    BenchLinkParts parts(ports, dir);
    parts.state.TimeoutUnits = 18;

    QTimer timer1;
    QTimer tmrComm;
    timer1.setInterval(50);
    tmrComm.setInterval(1000);
    Result result;
    QElapsedTimer clock;
    // The first callback stops the search timer, starts the feed timer and notes the link time;
    // the second swaps the timers back.
    LinkSearch link(parts.state, parts.log, parts.transports(),
                    {[&] {
                         timer1.stop();
                         tmrComm.start();
                         result.linkedMs = clock.elapsed();
                     },
                     [&] {
                         tmrComm.stop();
                         timer1.start();
                     }},
                    nullptr);
    QObject::connect(&timer1, &QTimer::timeout, [&] { link.Timer1Tick(); });
    QObject::connect(&tmrComm, &QTimer::timeout, [&] { link.TMRCommTick(); });

    // The board: answers the probe at once, and notes the first feed.
    QSocketNotifier notifier(board.master(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char bytes[64];
        const ssize_t n = ::read(board.master(), bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            // Each 0x80 byte gets the three-byte reply at once. Only the first 0x12 byte ends the
            // run, because firstFeedMs is no longer negative after it.
            if (static_cast<unsigned char>(bytes[i]) == 0x80) {
                const char reply[3] = {char(0x81), 0x01, 0x05};
                if (::write(board.master(), reply, 3) != 3)
                    std::fprintf(stderr, "board could not answer\n");
            } else if (bytes[i] == 0x12 && result.firstFeedMs < 0) {
                result.firstFeedMs = clock.elapsed();
                QCoreApplication::quit();
            }
        }
    });
    // This ends a run that never feeds after 10 s, leaving its times at -1.
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });

    // The clock starts just before Timer1, so both times count from the start of the search.
    clock.start();
    timer1.start();
    QCoreApplication::exec();
    link.ShutDown();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("Start to first feed, board on COM15 (searched last in the first pass):\n");
    for (const bool silent : {false, true}) {
        const Result r = Run(silent);
        std::printf("  COM0-14 %-8s linked after %5lld ms, first feed after %5lld ms\n",
                    silent ? "silent:" : "missing:", static_cast<long long>(r.linkedMs),
                    static_cast<long long>(r.firstFeedMs));
        // The first run without a feed stops the benchmark with exit code 1, before the silent
        // case is tried.
        if (r.firstFeedMs < 0)
            return 1;
    }
    return 0;
}
