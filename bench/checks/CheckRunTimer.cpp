// One run of each rig check timed in a process of its own, as the tick runs it: the process check
// by name and by pid file, and the hashrate check against a port of this program's own that
// answers a miner's summary. Each run's CPU is this process's (all threads: the fetch runs on
// the network's own thread too) from the run's start to a quarter second after its end, less
// the port's serving thread; nothing else runs here. A run of each every `spacing` seconds for
// `seconds`, after one unmeasured run of each (the first fetch sets up the network stack).
// brindlecove-bench-check-cost runs it beside the idle service and reads its last lines.
//
// Usage: brindlecove-bench-check-run-timer MINER-NAME PID-FILE [seconds, 300] [spacing, 10]

#include "BenchMinerPort.h"
#include "checks/HashrateCheck.h"
#include "checks/MinerProcessCheck.h"
#include "core/LogBox.h"
#include "core/RunLog.h"
#include "platform/linux/LinuxFileSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

long long ProcessCpuNanoseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The event loop, asleep in it but for what comes.
void Events(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Timed {
    const char* name;
    std::function<bool()> run; // true when it passed
    std::vector<double> microseconds;
    int failed = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: brindlecove-bench-check-run-timer MINER-NAME PID-FILE "
                             "[seconds] [spacing]\n");
        return 2;
    }
    const int seconds = args.value(2, QStringLiteral("300")).toInt();
    const int spacing = std::max(2, args.value(3, QStringLiteral("10")).toInt());

    BenchMinerPort port(BenchMinerPort::Mode::Answer, MinerSummaryJson());
    QTemporaryDir home;
    MonitorState state;
    MemoryLogBox box;
    const auto files = std::make_shared<const platform::LinuxFileSync>();
    RunLog log{state, box, home.filePath(QStringLiteral("RunLog.txt")), files};
    MinerProcessCheck byName(
        state, log,
        [&] {
            return MinerProcessCheck::Target{args[0], {}};
        },
        *files);
    MinerProcessCheck byPidFile(
        state, log,
        [&] {
            return MinerProcessCheck::Target{{}, args[1]};
        },
        *files);
    HashrateSettings settings;
    settings.url = port.url(QStringLiteral("/summary"));
    settings.pointer = QStringLiteral("/hashrate/total/0");
    settings.minimum = QStringLiteral("1");
    HashrateCheck hashrate(state, log, [&] { return settings; });
    int restarts = 0;
    QEventLoop* fetchWait = nullptr; // quit when the fetch's outcome comes
    for (Check* check : std::initializer_list<Check*>{&byName, &byPidFile, &hashrate})
        check->Connect({[&](const event::CheckOutcome&) {
                            if (fetchWait)
                                fetchWait->quit();
                        },
                        [&](const event::ResetReason&) { ++restarts; }});

    const auto processRun = [&](MinerProcessCheck& check) {
        return [&] {
            const int before = restarts;
            check.RunScheduled();
            return restarts == before && state.State != StateAppStopped;
        };
    };
    std::vector<Timed> timed{{"process check, ProcessName", processRun(byName), {}, 0},
                             {"process check, PidFile", processRun(byPidFile), {}, 0},
                             {"hashrate check",
                              [&] {
                                  hashrate.RunScheduled();
                                  QEventLoop loop;
                                  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
                                  fetchWait = &loop;
                                  if (hashrate.fetching())
                                      loop.exec();
                                  fetchWait = nullptr;
                                  return !hashrate.fetching() && hashrate.failuresInARow() == 0;
                              },
                              {},
                              0},
                             // What the timing itself costs: the loop's quarter second after.
                             {"nothing (the timing's own cost)", [] { return true; }, {}, 0}};
    for (Timed& t : timed) { // unmeasured
        t.run();
        Events(250);
    }
    QElapsedTimer clock;
    clock.start();
    const long long step = 1000LL * spacing / static_cast<long long>(timed.size());
    long long next = 0;
    while (clock.elapsed() < 1000LL * seconds) {
        for (Timed& t : timed) {
            Events(static_cast<int>(std::max(0LL, next - clock.elapsed())));
            next += step;
            const long long server = port.threadCpuNanoseconds();
            const long long before = ProcessCpuNanoseconds();
            t.failed += t.run() ? 0 : 1;
            Events(250); // what the run leaves to the loop: the reply's deletion, the close
            const long long spent =
                ProcessCpuNanoseconds() - before - (port.threadCpuNanoseconds() - server);
            t.microseconds.push_back(static_cast<double>(spent) / 1e3);
        }
    }
    for (Timed& t : timed) {
        std::vector<double> sorted = t.microseconds;
        std::sort(sorted.begin(), sorted.end());
        std::printf("timed|%s|%zu|%.1f|%.1f|%.1f|%d\n", t.name, sorted.size(),
                    sorted[sorted.size() / 2], sorted.front(), sorted.back(), t.failed);
    }
    return 0;
}
