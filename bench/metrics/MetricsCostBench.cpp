// The cost of the metrics in the client: one scrape of GET /metrics and one write of the metrics
// file, each as the service pays it, as a ratio to the idle service's cost of one second in the
// same minutes.
//
// Each run starts four services side by side, each on a pseudo-terminal board of its own that
// time-stamps the feeds, supervising the bench rig: two without metrics (the reference and its
// twin, whose difference is the noise of the measure), one with MetricsListen that this bench
// scrapes every 200 ms as a scraper would (a connection each, one at a time, with Prometheus'
// headers), and one with MetricsFile that writes as it does by itself (every 15 s and on every
// change). Over the same window the CPU of each (schedstat, every thread) is taken; a scrape
// costs the scraped service's CPU less the reference's, per scrape answered, and a write the
// writing service's less the reference's, per file written (each new file seen by its time). So
// everything the way out costs is counted: the per-second poll of the state it needs, the text,
// the thread that serves or writes and its wakeups, the kernel's part in the calls, each scrape
// or write as cold as it comes. The ratios are taken within each run; median and range over the
// runs. The twin's difference from the reference, spread over the scrapes or the writes, says how
// far each figure can be trusted: a file written every 15 s gives few writes in a window, so the
// write's figure wants long windows.
//
// Usage: brindlecove-bench-metrics [build dir] [runs] [seconds]

#include "ProcessSampling.h"
#include "SupervisedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One scrape as Prometheus makes it, by `until`: true for a whole 200.
bool Scrape(quint16 port, Clock::time_point until) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char request[] =
        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Prometheus/2.42.0\r\n"
        "Accept: application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5,*/*;"
        "q=0.1\r\nAccept-Encoding: gzip\r\nX-Prometheus-Scrape-Timeout-Seconds: 0.2\r\n\r\n";
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
              ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1);
    QByteArray answer;
    while (ok) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) != 1)
            break;
        char buffer[8192];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 200") && answer.contains("brindlecove_feeds_total");
}

// What tells one file from the next: the inode alone does not, as the file system hands the
// old file's number to the next new one.
std::tuple<ino_t, long long, long> FileMark(const QByteArray& path) {
    struct stat seen {};
    if (::stat(path.constData(), &seen) != 0)
        return {};
    return {seen.st_ino, static_cast<long long>(seen.st_mtim.tv_sec), seen.st_mtim.tv_nsec};
}

double PerSecond(const ProcessTally& tally, double seconds) {
    return static_cast<double>(tally.CpuNanoseconds()) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString buildDir = args.value(0, QCoreApplication::applicationDirPath());
    const int runs = args.value(1, QStringLiteral("5")).toInt();
    const int seconds = args.value(2, QStringLiteral("120")).toInt();
    const QString service = buildDir + QStringLiteral("/brindlecoved");

    std::vector<double> idleMicro, twinRatio, scrapeMicro, scrapeRatio, writeMicro, writeRatio;
    for (int run = 1; run <= runs; ++run) {
        SupervisedProgram plain;
        SupervisedProgram twin;
        SupervisedProgram scraped;
        SupervisedProgram written;
        const quint16 port = FreePort();
        const QString file = written.home.filePath(QStringLiteral("brindlecove.prom"));
        const bool started =
            plain.plug() && twin.plug() && scraped.plug() && written.plug() &&
            plain.start(service, {}) && twin.start(service, {}) &&
            scraped.start(service, {QStringLiteral("--metrics-listen"),
                                    QStringLiteral("127.0.0.1:") + QString::number(port)}) &&
            written.start(service, {QStringLiteral("--metrics-file"), file});
        if (!started) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(service));
            return 1;
        }
        QDeadlineTimer deadline(30000);
        const auto allFed = [&] {
            return plain.fed() && twin.fed() && scraped.fed() && written.fed();
        };
        while (!allFed() && !deadline.hasExpired())
            QThread::msleep(100);
        if (!allFed()) {
            std::fprintf(stderr, "a service did not feed its board\n");
            return 1;
        }
        QThread::sleep(5); // past start-up and the first file

        const QByteArray path = file.toLocal8Bit();
        auto mark = FileMark(path);
        ProcessTally plainTally(plain.program.processId());
        ProcessTally twinTally(twin.program.processId());
        ProcessTally scrapedTally(scraped.program.processId());
        ProcessTally writtenTally(written.program.processId());
        int scrapes = 0;
        int answered = 0;
        int writes = 0;
        Clock::time_point next = Clock::now();
        const Clock::time_point from = next;
        const Clock::time_point end = next + std::chrono::seconds(seconds);
        for (int tick = 1; next < end; ++tick) {
            const Clock::time_point due = next + std::chrono::milliseconds(200);
            ++scrapes;
            answered += Scrape(port, due) ? 1 : 0;
            const auto now = FileMark(path);
            if (std::get<0>(now) != 0 && now != mark) {
                ++writes;
                mark = now;
            }
            std::this_thread::sleep_until(due);
            next = due;
            if (tick % 5 == 0) {
                // Read as systemd reads them: a full socket would stop the service's loop.
                for (SupervisedProgram* program : {&plain, &twin, &scraped, &written})
                    program->notify->Receive();
                plainTally.Sample();
                twinTally.Sample();
                scrapedTally.Sample();
                writtenTally.Sample();
            }
        }
        const double window = std::chrono::duration<double>(Clock::now() - from).count();
        const double idle = PerSecond(plainTally, window);
        const double perScrape =
            (PerSecond(scrapedTally, window) - idle) * window / std::max(answered, 1);
        const double perWrite =
            (PerSecond(writtenTally, window) - idle) * window / std::max(writes, 1);
        // What the twin differs from the reference by, spread the same way: the figure's noise.
        const double noise = std::abs(PerSecond(twinTally, window) - idle) * window;
        std::printf("run %d  idle service %.0f us/s (twin %.0f); scrapes %d/%d, %.0f us each "
                    "(%.2f x an idle second, noise %.0f us); writes %d, %.0f us each (%.2f x, "
                    "noise %.0f us)\n",
                    run, idle / 1e3, PerSecond(twinTally, window) / 1e3, answered, scrapes,
                    perScrape / 1e3, perScrape / idle, noise / std::max(answered, 1) / 1e3, writes,
                    perWrite / 1e3, perWrite / idle, noise / std::max(writes, 1) / 1e3);
        std::fflush(stdout);
        idleMicro.push_back(idle / 1e3);
        twinRatio.push_back(PerSecond(twinTally, window) / idle);
        scrapeMicro.push_back(perScrape / 1e3);
        scrapeRatio.push_back(perScrape / idle);
        writeMicro.push_back(perWrite / 1e3);
        writeRatio.push_back(perWrite / idle);
        for (SupervisedProgram* program : {&plain, &twin, &scraped, &written})
            StopProcess(program->program);
    }
    std::printf("\n%d runs of %d s; load average (1 min) at the end: %s\n", runs, seconds,
                ReadAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).data());
    Summary("idle service, us/s", idleMicro);
    Summary("twin / idle (noise)", twinRatio);
    Summary("one scrape, us", scrapeMicro);
    Summary("scrape / idle second", scrapeRatio);
    Summary("one write, us", writeMicro);
    Summary("write / idle second", writeRatio);
    return 0;
}
