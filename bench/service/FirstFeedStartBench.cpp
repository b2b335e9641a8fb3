// From the start of the service to the first feed at its board, beside a C program that opens the
// board's line and writes the feed byte (brindlecove-bench-first-write), in the same minutes.
//
// Each run starts each service named (build/brindlecoved unless --service names others, so that
// two builds can be measured together) and the C program, one after the other in turn, each on a
// time-stamping pseudo-terminal board of its own that answers the probe at once, listed as the
// only serial port, over the bench rig. The time runs from just before the start to the board's
// stamp of the first feed byte. The ratio to the C program is taken within each run; median and
// range over the runs.
//
// Usage: brindlecove-bench-first-feed-start [--service PATH]... [build dir] [runs]

#include "ProcessSampling.h"
#include "SupervisedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr char kReference[] = "C open-and-write";

// Milliseconds from start to the first feed; -1 when none came within 30 s.
double StartToFirstFeed(const QString& path, bool reference) {
    SupervisedProgram program;
    if (!program.plug())
        return -1;
    const auto before = FeedStampBoard::Clock::now();
    if (!program.start(path, reference ? QStringList{program.link()} : QStringList{}))
        return -1;
    QDeadlineTimer deadline(30000);
    while (!program.fed() && !deadline.hasExpired())
        QThread::msleep(5);
    const std::vector<FeedStampBoard::Clock::time_point> feeds = program.board->feeds();
    StopProcess(program.program);
    if (feeds.empty())
        return -1;
    return std::chrono::duration<double, std::milli>(feeds.front() - before).count();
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
    const int runs = args.value(1, QStringLiteral("7")).toInt();
    if (services.isEmpty())
        services << buildDir + QStringLiteral("/brindlecoved");
    const QString reference = buildDir + QStringLiteral("/brindlecove-bench-first-write");

    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, std::vector<double>> toReference;
    for (int run = 1; run <= runs; ++run) {
        const double c = StartToFirstFeed(reference, true);
        std::printf("run %d  %-40s %8.1f ms\n", run, kReference, c);
        if (c <= 0) {
            std::fprintf(stderr, "the C program fed nothing\n");
            return 1;
        }
        ms[kReference].push_back(c);
        for (const QString& path : services) {
            const std::string name = path.toStdString();
            const double t = StartToFirstFeed(path, false);
            std::printf("run %d  %-40s %8.1f ms\n", run, name.c_str(), t);
            if (t <= 0) {
                std::fprintf(stderr, "%s fed nothing within 30 s\n", name.c_str());
                return 1;
            }
            ms[name].push_back(t);
            toReference[name].push_back(t / c);
        }
    }
    std::printf("Start to first feed, ms, over %d runs:\n", runs);
    for (const auto& [name, values] : ms)
        Summary(name.c_str(), values);
    std::printf("Each service / the C program in the same run:\n");
    for (const auto& [name, values] : toReference)
        Summary(name.c_str(), values);
    return 0;
}
