// The cost of the metrics in the client: one scrape of GET /metrics and one write of the metrics
// file, each as a ratio to the service's idle cost per second, measured in the same run.
//
// Each run starts two services side by side, each on a pseudo-terminal board of its own that
// time-stamps the feeds, supervising the bench rig: one without metrics, one with MetricsListen
// and MetricsFile. Idle phase: both are left alone for `idle` seconds; their CPU (schedstat, all
// threads) per second is the reference, and the second's against the first's is what having the
// metrics on costs while nobody scrapes. Scrape phase: `scrapes` GET /metrics one after the
// other on the second service; its CPU over the phase less its idle rate for the phase's length,
// per scrape. Write: the file's work as the client's writer thread does it (the text from the
// collector, a new file renamed over the old, synced), `writes` times in this process, on this
// thread's CPU clock. The ratios are taken within each run; median and range over the runs.
//
// Usage: brindlecove-bench-metrics [build dir] [runs] [idle seconds] [scrapes] [writes]

#include "BenchRig.h"
#include "FeedStampBoard.h"
#include "ProcessSampling.h"
#include "metrics/MetricsCollector.h"
#include "metrics/MetricsFileWriter.h"
#include "metrics/MetricsText.h"
#include "platform/linux/LinuxFileSync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <time.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Service {
    QTemporaryDir home;
    FakePciTree pci;
    std::unique_ptr<FeedStampBoard> board;
    QProcess program;

    QString link() const { return home.filePath(QStringLiteral("ttyBOARD")); }
    bool start(const QString& path, const QStringList& arguments) {
        board = std::make_unique<FeedStampBoard>(link());
        if (!MakeRig(pci, home.path(), false) || !board->plug())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("BRINDLECOVE_HOME"), home.path());
        env.insert(QStringLiteral("BRINDLECOVE_SERIAL_PORTS"), link());
        env.insert(QStringLiteral("BRINDLECOVE_SYSFS"), pci.path());
        env.insert(QStringLiteral("BRINDLECOVE_DEVFS"), home.filePath(QStringLiteral("dev")));
        env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), QStringLiteral("127.0.0.1:9"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("xdg")));
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(path, arguments);
        return program.waitForStarted(10000);
    }
    bool fed() const { return !board->feeds().empty(); }
};

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Scrape(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("GET /metrics HTTP/1.1\r\nHost: rig\r\n\r\n");
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        all += socket.readAll();
    return all.startsWith("HTTP/1.1 200");
}

long long ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The collector as a linked rig's would be after a while: a board, feeds, its checks, a restart.
void FillAsARig(MetricsCollector& collector) {
    collector.Take(event::LinkFound{{event::BoardInfo::Transport::Serial,
                                     QStringLiteral("/dev/ttyUSB0"), QStringLiteral("1.0105"), 0}});
    collector.Take(event::FeedSent{std::chrono::steady_clock::now(), 3600});
    event::CheckOutcome failed;
    failed.check = QStringLiteral("host");
    failed.passed = false;
    collector.Take(failed);
    collector.Take(event::RestartAsked{
        {event::ResetAsk::Check, QStringLiteral("host-unreachable"), QStringLiteral("words")}});
    collector.Take(event::PreviousRunVerdict{event::PreviousRunVerdict::End::EndedCleanly, {}, {}});
    MetricsCollector::Polled polled;
    polled.supervisedSeconds = 3600;
    polled.checksOn = {QStringLiteral("app"), QStringLiteral("host"), QStringLiteral("video")};
    polled.videoCards = MetricsSnapshot::VideoCards{2, 0};
    collector.Poll(polled);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString buildDir = args.value(0, QCoreApplication::applicationDirPath());
    const int runs = args.value(1, QStringLiteral("5")).toInt();
    const int idleSeconds = args.value(2, QStringLiteral("30")).toInt();
    const int scrapes = args.value(3, QStringLiteral("300")).toInt();
    const int writes = args.value(4, QStringLiteral("300")).toInt();
    const QString service = buildDir + QStringLiteral("/brindlecoved");

    std::vector<double> idlePlain, idleMetrics, metricsOnRatio, scrapeRatio, writeRatio,
        scrapeMicro, writeMicro;
    for (int run = 1; run <= runs; ++run) {
        Service plain;
        Service metered;
        const quint16 port = FreePort();
        if (!plain.start(service, {}) ||
            !metered.start(service, {QStringLiteral("--metrics-listen"),
                                     QStringLiteral("127.0.0.1:") + QString::number(port),
                                     QStringLiteral("--metrics-file"),
                                     metered.home.filePath(QStringLiteral("brindlecove.prom"))})) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(service));
            return 1;
        }
        QDeadlineTimer deadline(30000);
        while (!(plain.fed() && metered.fed()) && !deadline.hasExpired())
            QThread::msleep(100);
        if (!plain.fed() || !metered.fed()) {
            std::fprintf(stderr, "a service did not feed its board\n");
            return 1;
        }
        QThread::sleep(3); // past start-up

        ProcessTally plainTally(plain.program.processId());
        ProcessTally meteredTally(metered.program.processId());
        for (int second = 0; second < idleSeconds; ++second) {
            QThread::sleep(1);
            plainTally.Sample();
            meteredTally.Sample();
        }
        const double plainPerSecond =
            static_cast<double>(plainTally.CpuNanoseconds()) / idleSeconds;
        const double meteredPerSecond =
            static_cast<double>(meteredTally.CpuNanoseconds()) / idleSeconds;

        ProcessTally scraped(metered.program.processId());
        QElapsedTimer phase;
        phase.start();
        int answered = 0;
        for (int i = 0; i < scrapes; ++i) {
            answered += Scrape(port) ? 1 : 0;
            if (i % 20 == 0)
                scraped.Sample();
        }
        scraped.Sample();
        const double phaseSeconds = static_cast<double>(phase.nsecsElapsed()) / 1e9;
        const double perScrape =
            (static_cast<double>(scraped.CpuNanoseconds()) - meteredPerSecond * phaseSeconds) /
            std::max(answered, 1);

        MetricsCollector collector({QStringLiteral("4.036"), QStringLiteral("service"), 1.8e9});
        FillAsARig(collector);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("brindlecove.prom"));
        const long long before = ThreadCpuNanoseconds();
        for (int i = 0; i < writes; ++i) {
            QString error;
            if (!WriteMetricsFile(platform::LinuxFileSync(), path,
                                  metrics_text::Render(collector.Snapshot()), &error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
                return 1;
            }
        }
        const double perWrite = static_cast<double>(ThreadCpuNanoseconds() - before) / writes;

        std::printf("run %d  idle CPU/s: plain %.0f us, with metrics %.0f us; scrapes %d/%d in "
                    "%.2f s, %.0f us each; write %.0f us each\n",
                    run, plainPerSecond / 1e3, meteredPerSecond / 1e3, answered, scrapes,
                    phaseSeconds, perScrape / 1e3, perWrite / 1e3);
        std::fflush(stdout);
        idlePlain.push_back(plainPerSecond / 1e3);
        idleMetrics.push_back(meteredPerSecond / 1e3);
        metricsOnRatio.push_back(meteredPerSecond / plainPerSecond);
        scrapeRatio.push_back(perScrape / meteredPerSecond);
        writeRatio.push_back(perWrite / meteredPerSecond);
        scrapeMicro.push_back(perScrape / 1e3);
        writeMicro.push_back(perWrite / 1e3);
        StopProcess(plain.program);
        StopProcess(metered.program);
    }
    std::printf("\n%d runs; load average (1 min) at the end: %s\n", runs,
                ReadAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).data());
    Summary("idle us/s, plain", idlePlain);
    Summary("idle us/s, metrics on", idleMetrics);
    Summary("metrics on / plain", metricsOnRatio);
    Summary("one scrape, us", scrapeMicro);
    Summary("scrape / idle second", scrapeRatio);
    Summary("one write, us", writeMicro);
    Summary("write / idle second", writeRatio);
    return 0;
}
