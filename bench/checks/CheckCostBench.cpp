// The CPU cost of one run of the miner's process check and of the hashrate check against the
// service's idle cost, in the same minutes.
//
// Each run starts, side by side, the service (build/brindlecoved) five times, each on a
// pseudo-terminal board of its own over the bench rig: twice as the rig has it (idle; the second
// copy shows how far two idle services differ), once with ProcessName and once with PidFile of a
// live child of the bench's own (a sleep named bc-bench-miner: the name is looked for through
// the processes listed before its number), and once with MinerUrl at an HTTP port of the bench's
// own that answers a miner's summary of about 2 KB (/hashrate/total/0). Beside them the C loop that
// writes one byte a second. Each check runs once a minute; the window opens once every
// service has run each check at least once (its first fetch sets up the network stack) and
// lasts whole minutes, so that each service makes exactly that many runs in it.
// CPU is schedstat's, all threads, sampled ten times a second. One check run's cost is measured
// three ways. In the service: the CPU around each tick of the check's second (40 the hashrate, 55
// the process) less the idle services' around the same second of theirs, median over the
// minutes; this is the figure. Timed in a process of its own
// (brindlecove-bench-check-run-timer) in the same minutes, a run of each every 10 s: the code
// alone. And as (service with the check - idle service) / runs over the whole minutes, which
// holds all a run leaves behind but also each service's own rare spikes (tens of ms at once),
// too coarse for a run's cost; the second idle copy shows by how much.
// Each is set against the idle services' CPU a minute and a second and the C loop's a minute;
// the ratios are taken within each run, median and range over the runs.
//
// Usage: brindlecove-bench-check-cost [build dir] [runs, 3] [minutes, 5]

#include "BenchMinerPort.h"
#include "ProcessSampling.h"
#include "SupervisedProgram.h"
#include "checks/HashrateCheck.h"
#include "checks/MinerProcessCheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kIdle[] = "idle";
constexpr char kIdleCopy[] = "idle, second copy";
constexpr char kByName[] = "process check, ProcessName";
constexpr char kByPidFile[] = "process check, PidFile";
constexpr char kHashrate[] = "hashrate check";
constexpr char kMinerName[] = "bc-bench-miner";
constexpr char kNothing[] = "nothing (the timing's own cost)";

// One run's cost by one measure, each run of the bench set against its own minutes.
struct CostRow {
    std::vector<double> msPerRun;
    std::vector<double> toIdleMinute;
    std::vector<double> toIdleSecond;
    std::vector<double> toLoopMinute;

    void Add(double ms, double idleMsPerMinute, double loopMsPerMinute) {
        msPerRun.push_back(ms);
        toIdleMinute.push_back(ms / idleMsPerMinute);
        toIdleSecond.push_back(ms / (idleMsPerMinute / 60.0));
        toLoopMinute.push_back(ms / loopMsPerMinute);
    }
    void Print(const char* title) const {
        if (msPerRun.empty())
            return;
        std::printf("%s\n", title);
        Summary("CPU ms", msPerRun);
        Summary("x idle a minute", toIdleMinute);
        Summary("x idle a second", toIdleSecond);
        Summary("x C loop a minute", toLoopMinute);
    }
};

constexpr int kHashrateSecond = static_cast<int>(HashrateCheck::kSchedule.at);
constexpr int kProcessSecond = static_cast<int>(MinerProcessCheck::kSchedule.at);

using Clock = FeedStampBoard::Clock;
using CpuTrace = std::vector<std::pair<Clock::time_point, long long>>; // when, CPU ns so far

// The CPU so far at `at`: the last sample taken by then.
long long CpuAt(const CpuTrace& trace, Clock::time_point at) {
    long long cpu = trace.empty() ? 0 : trace.front().second;
    for (const auto& [when, value] : trace) {
        if (when > at)
            break;
        cpu = value;
    }
    return cpu;
}

// The median over the minutes in `trace` of the CPU, in ms, from 1 s before to 1.5 s after the
// service's tick of `second`. The supervision second starts with the link, when the board gets
// its first feed, and its first tick comes then or a second after: the span holds it either
// way, and a tick or two besides, as the idle services' span does.
double AroundTicks(const CpuTrace& trace, Clock::time_point linked, int second) {
    std::vector<double> spans;
    if (trace.size() < 2)
        return 0;
    for (long long k = second; linked + std::chrono::seconds(k) < trace.back().first; k += 60) {
        const Clock::time_point tick = linked + std::chrono::seconds(k);
        const Clock::time_point from = tick - std::chrono::seconds(1);
        const Clock::time_point to = tick + std::chrono::milliseconds(1500);
        if (from < trace.front().first || to > trace.back().first)
            continue;
        spans.push_back(static_cast<double>(CpuAt(trace, to) - CpuAt(trace, from)) / 1e6);
    }
    return spans.empty() ? 0 : Median(spans);
}

int ProcessCount() {
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
        count += entry.toInt() > 0 ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString buildDir = args.value(0, QCoreApplication::applicationDirPath());
    const int runs = args.value(1, QStringLiteral("3")).toInt();
    const int minutes = args.value(2, QStringLiteral("5")).toInt();
    const QString service = buildDir + QStringLiteral("/brindlecoved");

    BenchMinerPort port(BenchMinerPort::Mode::Answer, MinerSummaryJson());
    QTemporaryDir minerDir;
    const QString minerPath = minerDir.filePath(QString::fromLatin1(kMinerName));
    if (!port.listening() || !QFile::link(QStringLiteral("/bin/sleep"), minerPath)) {
        std::fprintf(stderr, "no miner port or miner program\n");
        return 1;
    }

    std::map<std::string, std::vector<double>> idleMsPerMinute;
    std::vector<double> loopMsPerMinute;
    std::map<std::string, CostRow> rows;          // the whole service, with the check - without
    std::map<std::string, CostRow> timedRows;     // timed in-process, less the timing's own cost
    std::map<std::string, CostRow> inServiceRows; // around the check's tick, less the idle's
    std::vector<double> timingOwn;
    std::vector<double> idleMeanMsPerMinute;
    std::vector<int> processCounts;
    for (int run = 1; run <= runs; ++run) {
        // The miner: comm is the link's name. Started before the services, after most of the
        // machine's processes.
        QProcess miner;
        miner.start(minerPath, {QStringLiteral("100000")});
        if (!miner.waitForStarted(5000)) {
            std::fprintf(stderr, "cannot start the miner\n");
            return 1;
        }
        const QString pidFile = minerDir.filePath(QStringLiteral("miner.pid"));
        {
            QFile file(pidFile);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(QByteArray::number(miner.processId()) + '\n') < 0)
                return 1;
        }
        const std::vector<std::pair<const char*, QByteArray>> setups{
            {kIdle, {}},
            {kIdleCopy, {}},
            {kByName, "ProcessName=" + QByteArray(kMinerName) + "\n"},
            {kByPidFile, "PidFile=" + pidFile.toUtf8() + "\n"},
            {kHashrate, "MinerUrl=" + port.url(QStringLiteral("/summary")).toUtf8() +
                            "\nMinerValue=/hashrate/total/0\nMinerMinimum=1\n"}};
        std::vector<std::unique_ptr<SupervisedProgram>> services;
        for (const auto& [name, ini] : setups) {
            auto s = std::make_unique<SupervisedProgram>();
            s->name = name;
            if (!s->plug(ini) || !s->start(service, {})) {
                std::fprintf(stderr, "cannot start %s\n", qPrintable(service));
                return 1;
            }
            services.push_back(std::move(s));
        }
        ReferenceLoop loop = StartReferenceLoop(false);
        const auto receive = [&] {
            for (const auto& s : services)
                s->notify->Receive();
        };
        QDeadlineTimer deadline(30000);
        const auto allFed = [&] {
            for (const auto& s : services)
                if (!s->fed())
                    return false;
            return true;
        };
        while (!allFed() && !deadline.hasExpired()) {
            receive();
            QThread::msleep(100);
        }
        if (!allFed()) {
            std::fprintf(stderr, "not every service fed its board\n");
            return 1;
        }
        // Past every service's first round of checks: the checks run at second 40 to 55 of
        // each minute the service has run.
        for (int second = 0; second < 62; ++second) {
            QThread::sleep(1);
            receive();
        }
        // The in-process timing in the same minutes, done before the window ends.
        QProcess timer;
        timer.start(buildDir + QStringLiteral("/brindlecove-bench-check-run-timer"),
                    {QString::fromLatin1(kMinerName), pidFile, QString::number(minutes * 60 - 15),
                     QStringLiteral("10")});
        const int answersBefore = port.answers();
        std::vector<ProcessTally> tallies;
        for (const auto& s : services)
            tallies.emplace_back(s->program.processId());
        tallies.emplace_back(loop.loop);
        // Ten samples a second: the seconds of the checks' ticks are read out of them.
        std::vector<CpuTrace> traces(tallies.size());
        const Clock::time_point windowStart = Clock::now();
        for (int tenth = 1; tenth <= minutes * 600; ++tenth) {
            std::this_thread::sleep_until(windowStart + std::chrono::milliseconds(100 * tenth));
            if (tenth % 10 == 0)
                receive();
            for (std::size_t i = 0; i < tallies.size(); ++i) {
                tallies[i].Sample();
                traces[i].emplace_back(Clock::now(), tallies[i].CpuNanoseconds());
            }
        }
        const int answered = port.answers() - answersBefore;
        // In the service: the CPU around each tick of a check's second, less the idle
        // services' around the same second of theirs.
        std::map<std::string, std::map<int, double>> around; // ms, by the check's second
        for (std::size_t i = 0; i < services.size(); ++i)
            for (const int second : {kHashrateSecond, kProcessSecond})
                around[services[i]->name][second] =
                    AroundTicks(traces[i], services[i]->board->feeds().front(), second);
        std::printf("run %d  in the service, CPU ms around its second 40 and 55 (median over the "
                    "minutes):",
                    run);
        for (const auto& s : services)
            std::printf(" %s %.3f, %.3f;", s->name.c_str(), around[s->name][kHashrateSecond],
                        around[s->name][kProcessSecond]);
        std::printf("\n");
        timer.waitForFinished(30000);
        std::map<std::string, double> timedMedian; // microseconds
        for (const QByteArray& line : timer.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('|');
            if (f.size() != 7 || f[0] != "timed")
                continue;
            timedMedian[f[1].toStdString()] = f[3].toDouble();
            std::printf("run %d  in-process %-34s runs %s, CPU us a run: median %s, range %s .. "
                        "%s; failed %s\n",
                        run, f[1].constData(), f[2].constData(), f[3].constData(), f[4].constData(),
                        f[5].constData(), f[6].constData());
        }
        if (timedMedian.size() != 4)
            std::printf("run %d  the in-process timing gave no figures: %s\n", run,
                        timer.readAllStandardError().constData());
        processCounts.push_back(ProcessCount());

        const auto msPerMinute = [&](std::size_t i) {
            return static_cast<double>(tallies[i].CpuNanoseconds()) / 1e6 / minutes;
        };
        std::map<std::string, double> perMinute;
        for (std::size_t i = 0; i < services.size(); ++i) {
            perMinute[services[i]->name] = msPerMinute(i);
            std::printf("run %d  %-28s CPU %8.3f ms a minute (%.4f %% of a core)\n", run,
                        services[i]->name.c_str(), msPerMinute(i), msPerMinute(i) / 600.0);
        }
        const double loopMinute = msPerMinute(services.size());
        std::printf("run %d  %-28s CPU %8.3f ms a minute (%.4f %% of a core)\n", run,
                    kReferenceLoop, loopMinute, loopMinute / 600.0);
        std::printf("run %d  the miner port answered %d times in %d minutes; %d processes on the "
                    "machine; load average %s\n",
                    run, answered, minutes, processCounts.back(),
                    ReadAll(QStringLiteral("/proc/loadavg")).split(' ').mid(0, 3).join(' ').data());
        for (const auto& s : services)
            if (s->runLog().contains("is stopped") || s->runLog().contains("Miner hashrate: no") ||
                s->program.state() != QProcess::Running)
                std::printf("run %d  %s: a check failed or the service ended; see its run log\n",
                            run, s->name.c_str());
        loopMsPerMinute.push_back(loopMinute);
        idleMsPerMinute[kIdle].push_back(perMinute[kIdle]);
        idleMsPerMinute[kIdleCopy].push_back(perMinute[kIdleCopy]);
        // Against both idle copies' mean: each copy alone is off by its own share of the noise.
        const double idleMean = (perMinute[kIdle] + perMinute[kIdleCopy]) / 2;
        idleMeanMsPerMinute.push_back(idleMean);
        for (const char* name : {kIdleCopy, kByName, kByPidFile, kHashrate})
            rows[name].Add((perMinute[name] - perMinute[kIdle]) / minutes, idleMean, loopMinute);
        for (const auto& [name, second] :
             std::vector<std::pair<const char*, int>>{{kByName, kProcessSecond},
                                                      {kByPidFile, kProcessSecond},
                                                      {kHashrate, kHashrateSecond},
                                                      {kIdleCopy, kProcessSecond}}) {
            const double baseline = std::string(name) == kIdleCopy
                                        ? around[kIdle][second]
                                        : (around[kIdle][second] + around[kIdleCopy][second]) / 2;
            inServiceRows[name].Add(around[name][second] - baseline, idleMean, loopMinute);
        }
        for (const char* name : {kByName, kByPidFile, kHashrate}) {
            const auto found = timedMedian.find(name);
            if (found == timedMedian.end() || timedMedian.count(kNothing) == 0)
                continue;
            timedRows[name].Add((found->second - timedMedian[kNothing]) / 1e3, idleMean,
                                loopMinute);
        }
        if (timedMedian.count(kNothing) != 0)
            timingOwn.push_back(timedMedian[kNothing] / 1e3);
        std::fflush(stdout);
        StopReferenceLoop(loop);
        for (const auto& s : services)
            StopProcess(s->program);
        StopProcess(miner);
    }

    std::printf("\n%d runs of %d minutes (each check ran once a minute in each); processes on the "
                "machine at each run's end:",
                runs, minutes);
    for (const int count : processCounts)
        std::printf(" %d", count);
    std::printf("\nidle service\n");
    Summary("CPU ms a minute", idleMsPerMinute[kIdle]);
    std::printf("idle service, second copy\n");
    Summary("CPU ms a minute", idleMsPerMinute[kIdleCopy]);
    std::printf("idle service, the two copies' mean\n");
    Summary("CPU ms a minute", idleMeanMsPerMinute);
    std::printf("%s\n", kReferenceLoop);
    Summary("CPU ms a minute", loopMsPerMinute);
    std::printf("\nOne run in the service: the CPU from 1 s before to 1.5 s after the tick "
                "of the check's second (40 the hashrate, 55 the process), median over the "
                "minutes, less the same of the idle services (the two copies' mean) at the same "
                "second of theirs; every ratio here against the idle copies' mean a minute\n");
    for (const char* name : {kByName, kByPidFile, kHashrate})
        inServiceRows[name].Print((std::string(name) + ", one run").c_str());
    inServiceRows[kIdleCopy].Print("idle, second copy at second 55 less the first idle's (the "
                                   "noise of the measure)");
    std::printf("\nOne run timed in-process (brindlecove-bench-check-run-timer, a run of each "
                "check every 10 s in the same minutes; a run's median within each run of the "
                "bench, less the timing's own cost)\n");
    if (!timingOwn.empty())
        Summary("timing's own ms", timingOwn);
    for (const char* name : {kByName, kByPidFile, kHashrate})
        timedRows[name].Print((std::string(name) + ", one run").c_str());
    std::printf("\nOne run as the whole service's CPU with the check less the first idle "
                "service's, over the minutes\n");
    for (const char* name : {kByName, kByPidFile, kHashrate})
        rows[name].Print((std::string(name) + ", one run").c_str());
    rows[kIdleCopy].Print("idle, second copy (no check: the noise between two idle services, as "
                          "if it were a check)");
    return 0;
}
