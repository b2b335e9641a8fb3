// Idle CPU of the headless service against two C references and a Qt floor in the same minutes, and
// the feed gaps at its board beside a plain writer's.
//
// Each run starts, side by side: each service named (build/brindlecoved unless --service names
// others, so that two builds can be measured together), each on a pseudo-terminal board that
// time-stamps the feeds on a thread of its own, supervising the bench rig (two cards, the host
// check on localhost, a window that a headless rig cannot watch) with a notify socket and a
// watchdog timeout of 5 s as its unit has it; brindlecove-bench-same-work, the service's
// per-second work in plain C on its own board of the same kind; the plain C loop that writes one
// byte a second; brindlecove-bench-qt-feed-floor, a feed thread beside an empty Qt event loop
// that ticks each second, on a board of its own: the floor of a Qt program of the service's shape;
// and brindlecove-bench-pty-gap-reference, a plain writer on the absolute clock whose gaps are the
// machine's own. CPU is each process's time on the CPU over the window
// (schedstat, all threads), as a share of one core; the ratios are taken within each run and
// given as median and range over the runs.
//
// Usage: brindlecove-bench-service-idle [--service PATH]... [build dir] [runs] [seconds]

#include "FeedStampBoard.h"
#include "ProcessSampling.h"
#include "SupervisedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kSameWork[] = "same-work C program";
constexpr char kCLoop[] = "C loop";
constexpr char kQtFloor[] = "Qt feed-thread floor";

struct Row {
    std::vector<double> cpu;
    std::vector<double> toLoop;
    std::vector<double> toSameWork;
    std::vector<double> toQtFloor;
    int misses = 0;
    int over105 = 0;
    double worst = 0;
};

void Ratios(const char* what, const std::vector<double>& values) {
    if (!values.empty())
        Summary(what, values);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList services;
    while (args.size() >= 2 && args.front() == QStringLiteral("--service")) {
        services << QFileInfo(args.at(1)).absoluteFilePath();
        args = args.mid(2);
    }
    const QString buildDir = args.value(0, QCoreApplication::applicationDirPath());
    const int runs = args.value(1, QStringLiteral("3")).toInt();
    const int seconds = args.value(2, QStringLiteral("120")).toInt();
    if (services.isEmpty())
        services << buildDir + QStringLiteral("/brindlecoved");

    std::map<std::string, Row> rows;
    int plainMisses = 0;
    for (int run = 1; run <= runs; ++run) {
        std::vector<std::unique_ptr<SupervisedProgram>> clients;
        for (const QString& path : services) {
            auto client = std::make_unique<SupervisedProgram>();
            client->name = path.toStdString();
            if (!client->plug() || !client->start(path, {})) {
                std::fprintf(stderr, "cannot start %s\n", qPrintable(path));
                return 1;
            }
            clients.push_back(std::move(client));
        }
        auto sameWork = std::make_unique<SupervisedProgram>();
        sameWork->name = kSameWork;
        if (!sameWork->plug() ||
            !sameWork->start(buildDir + QStringLiteral("/brindlecove-bench-same-work"),
                             {sameWork->link(), sameWork->pci.path()})) {
            std::fprintf(stderr, "cannot start the same-work program from %s\n",
                         qPrintable(buildDir));
            return 1;
        }
        auto qtFloor = std::make_unique<SupervisedProgram>();
        qtFloor->name = kQtFloor;
        if (!qtFloor->plug() ||
            !qtFloor->start(buildDir + QStringLiteral("/brindlecove-bench-qt-feed-floor"),
                            {qtFloor->link()})) {
            std::fprintf(stderr, "cannot start the Qt floor from %s\n", qPrintable(buildDir));
            return 1;
        }
        ReferenceLoop loop = StartReferenceLoop(false);
        QDeadlineTimer deadline(30000);
        const auto allFed = [&] {
            for (const auto& client : clients)
                if (!client->fed())
                    return false;
            return sameWork->fed() && qtFloor->fed();
        };
        while (!allFed() && !deadline.hasExpired()) {
            for (const auto& client : clients)
                client->notify->Receive();
            QThread::msleep(100);
        }
        if (!allFed()) {
            std::fprintf(stderr, "not every program fed its board\n");
            return 1;
        }
        QThread::sleep(3); // past start-up
        QProcess plainWriter;
        plainWriter.start(buildDir + QStringLiteral("/brindlecove-bench-pty-gap-reference"),
                          {QString::number(seconds)});
        const FeedStampBoard::Clock::time_point from = FeedStampBoard::Clock::now();
        std::vector<std::pair<std::string, qint64>> measured;
        for (const auto& client : clients)
            measured.emplace_back(client->name, client->program.processId());
        measured.emplace_back(kSameWork, sameWork->program.processId());
        measured.emplace_back(kQtFloor, qtFloor->program.processId());
        measured.emplace_back(kCLoop, loop.loop);
        std::vector<ProcessTally> tallies;
        for (const auto& [name, pid] : measured)
            tallies.emplace_back(pid);
        for (int second = 0; second < seconds; ++second) {
            QThread::sleep(1);
            for (const auto& client : clients)
                client->notify->Receive();
            sameWork->notify->Receive();
            for (ProcessTally& tally : tallies)
                tally.Sample();
        }
        plainWriter.waitForFinished(15000);
        std::map<std::string, double> cpu;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            cpu[measured[i].first] =
                100.0 * static_cast<double>(tallies[i].CpuNanoseconds()) / 1e9 / seconds;
            std::printf("run %d  %-40s CPU %8.4f %%\n", run, measured[i].first.c_str(),
                        cpu[measured[i].first]);
        }
        const auto gaps = [&](SupervisedProgram& s) {
            const FeedGaps g = GapsOf(s.board->feeds(), from);
            Row& row = rows[s.name];
            row.misses += g.outsideTwoHundredths;
            row.over105 += g.over105;
            row.worst = std::max(row.worst, g.max);
            std::printf("run %d  %-40s feeds: gaps %zu, min %.4f median %.4f greatest %.4f s; "
                        "off by more than 0.02 s: %d, over 1.05 s: %d\n",
                        run, s.name.c_str(), g.seconds.size(), g.min, g.median, g.max,
                        g.outsideTwoHundredths, g.over105);
        };
        for (const auto& client : clients)
            gaps(*client);
        gaps(*sameWork);
        gaps(*qtFloor);
        const QByteArray plain = plainWriter.readAllStandardOutput();
        std::printf("run %d  plain writer: %s", run, plain.constData());
        const int at = plain.indexOf("off by more than 0.02 s: ");
        if (at >= 0)
            plainMisses += plain.mid(at + 25).split('\n').value(0).toInt();
        for (const auto& [name, value] : cpu) {
            Row& row = rows[name];
            row.cpu.push_back(value);
            if (cpu[kCLoop] > 0)
                row.toLoop.push_back(value / cpu[kCLoop]);
            if (cpu[kSameWork] > 0)
                row.toSameWork.push_back(value / cpu[kSameWork]);
            if (cpu[kQtFloor] > 0)
                row.toQtFloor.push_back(value / cpu[kQtFloor]);
        }
        std::fflush(stdout);
        StopReferenceLoop(loop);
        for (const auto& client : clients)
            StopProcess(client->program);
        StopProcess(sameWork->program);
        StopProcess(qtFloor->program);
    }
    std::printf("\n%d runs of %d s (CPU as a share of one core); load average (1 min) at the "
                "end: %s\n",
                runs, seconds, ReadAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).data());
    for (const auto& [name, row] : rows) {
        if (row.cpu.empty())
            continue;
        std::printf("%s\n", name.c_str());
        Summary("CPU %", row.cpu);
        if (name != kCLoop)
            Ratios("x the C loop", row.toLoop);
        if (name != kCLoop && name != kSameWork)
            Ratios("x the same-work prog.", row.toSameWork);
        if (name != kCLoop && name != kSameWork && name != kQtFloor)
            Ratios("x the Qt floor", row.toQtFloor);
        if (name != kCLoop)
            std::printf("  feed gaps over all runs: off by more than 0.02 s %d, over 1.05 s %d, "
                        "greatest %.4f s\n",
                        row.misses, row.over105, row.worst);
    }
    std::printf("plain writer over all runs: off by more than 0.02 s %d\n", plainMisses);
    return 0;
}
