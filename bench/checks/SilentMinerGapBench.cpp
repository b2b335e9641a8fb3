// The feed at the board while the miner's port accepts and never answers: the service with
// MinerUrl at a port of the bench's own that takes each request and stays silent (each fetch
// ends at the check's 10 s limit), beside, in the same minutes, the same service with no MinerUrl
// and the plain writer (brindlecove-bench-pty-gap-reference) whose gaps are the machine's own.
// Each on a pseudo-terminal board read at a real-time priority. Per run: the longest gap and the
// gaps over 1.05 s; over the runs their median and range.
//
// Usage: brindlecove-bench-silent-miner-gap [build dir] [runs, 2] [seconds, 300]

#include "BenchMinerPort.h"
#include "FeedStampBoard.h"
#include "ProcessSampling.h"
#include "SupervisedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kSilent[] = "service, miner port silent";
constexpr char kNoMiner[] = "service, no MinerUrl";
constexpr char kWriter[] = "plain writer (no client)";

struct GapRow {
    std::vector<double> longest;
    std::vector<double> over105;
};

// The number after `key` in the writer's report, or -1.
double WriterFigure(const QByteArray& report, const QByteArray& key) {
    const int at = report.indexOf(key);
    if (at < 0)
        return -1;
    bool ok = false;
    const double value = report.mid(at + key.size()).split(' ').value(0).trimmed().toDouble(&ok);
    return ok ? value : -1;
}

// Where the longest gap from `from` on ends, as the second of the service's supervision minute:
// its seconds count from the link, when the first feed went. The fetch starts at 40 and the
// limit ends it at 50.
int LongestAt(const std::vector<FeedStampBoard::Clock::time_point>& feeds,
              FeedStampBoard::Clock::time_point from) {
    double longest = 0;
    int at = -1;
    for (std::size_t i = 1; i < feeds.size(); ++i) {
        const double gap = std::chrono::duration<double>(feeds[i] - feeds[i - 1]).count();
        if (feeds[i - 1] < from || gap <= longest)
            continue;
        longest = gap;
        at = static_cast<int>(
                 std::lround(std::chrono::duration<double>(feeds[i] - feeds.front()).count())) %
             60;
    }
    return at;
}

QByteArray LoadAverage() {
    return ReadAll(QStringLiteral("/proc/loadavg")).split(' ').mid(0, 3).join(' ');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString buildDir = args.value(0, QCoreApplication::applicationDirPath());
    const int runs = args.value(1, QStringLiteral("2")).toInt();
    const int seconds = args.value(2, QStringLiteral("300")).toInt();

    std::map<std::string, GapRow> rows;
    std::vector<QByteArray> loads;
    for (int run = 1; run <= runs; ++run) {
        BenchMinerPort port(BenchMinerPort::Mode::Silent);
        if (!port.listening()) {
            std::fprintf(stderr, "no port for the silent miner\n");
            return 1;
        }
        const QByteArray ini = "MinerUrl=" + port.url(QStringLiteral("/summary")).toUtf8() +
                               "\nMinerValue=/hashrate/total/0\n";
        SupervisedProgram silent;
        silent.name = kSilent;
        SupervisedProgram noMiner;
        noMiner.name = kNoMiner;
        const QString service = buildDir + QStringLiteral("/brindlecoved");
        if (!silent.plug(ini) || !noMiner.plug() || !silent.start(service, {}) ||
            !noMiner.start(service, {})) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(service));
            return 1;
        }
        QDeadlineTimer deadline(30000);
        while (!(silent.fed() && noMiner.fed()) && !deadline.hasExpired()) {
            silent.notify->Receive();
            noMiner.notify->Receive();
            QThread::msleep(100);
        }
        if (!silent.fed() || !noMiner.fed()) {
            std::fprintf(stderr, "a service did not feed its board\n");
            return 1;
        }
        QThread::sleep(3); // past start-up
        const QByteArray loadBefore = LoadAverage();
        QProcess writer;
        writer.start(buildDir + QStringLiteral("/brindlecove-bench-pty-gap-reference"),
                     {QString::number(seconds)});
        const FeedStampBoard::Clock::time_point from = FeedStampBoard::Clock::now();
        for (int second = 0; second < seconds; ++second) {
            QThread::sleep(1);
            silent.notify->Receive();
            noMiner.notify->Receive();
        }
        writer.waitForFinished(15000);
        const QByteArray loadAfter = LoadAverage();
        loads.push_back(loadAfter);

        const bool silentRan = silent.program.state() == QProcess::Running;
        for (SupervisedProgram* s : {&silent, &noMiner}) {
            const FeedGaps g = GapsOf(s->board->feeds(), from);
            rows[s->name].longest.push_back(g.max);
            rows[s->name].over105.push_back(g.over105);
            std::printf("run %d  %-28s feeds: gaps %zu, median %.4f, longest %.4f s (ending at "
                        "second %d of its minute); off by more than 0.02 s: %d, over 1.05 s: "
                        "%d%s\n",
                        run, s->name.c_str(), g.seconds.size(), g.median, g.max,
                        LongestAt(s->board->feeds(), from), g.outsideTwoHundredths, g.over105,
                        s->board->realTime() ? "" : " (board not real-time)");
        }
        const QByteArray report = writer.readAllStandardOutput();
        const double writerLongest = WriterFigure(report, "greatest ");
        const double writerOver = WriterFigure(report, "over 1.05 s: ");
        rows[kWriter].longest.push_back(writerLongest);
        rows[kWriter].over105.push_back(writerOver);
        std::printf("run %d  %-28s %s", run, kWriter, report.constData());
        const int unanswered =
            static_cast<int>(silent.runLog().count("Miner hashrate: no answer within 10 s"));
        std::printf("run %d  silent port: %d connections taken, none answered; \"no answer within "
                    "10 s\" lines: %d; the service %s; load average %s -> %s\n",
                    run, port.connections(), unanswered, silentRan ? "ran throughout" : "ENDED",
                    loadBefore.constData(), loadAfter.constData());
        std::fflush(stdout);
        StopProcess(silent.program);
        StopProcess(noMiner.program);
    }
    std::printf("\n%d runs of %d s; load average at each run's end:", runs, seconds);
    for (const QByteArray& load : loads)
        std::printf(" [%s]", load.constData());
    std::printf("\n");
    for (const char* name : {kSilent, kNoMiner, kWriter}) {
        std::printf("%s\n", name);
        Summary("longest gap s", rows[name].longest);
        Summary("gaps over 1.05 s", rows[name].over105);
    }
    return 0;
}
