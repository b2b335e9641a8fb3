// Scrapes beside many slow connections: the share of scrapes answered, twice a second, while
// `slow` connections each send a byte of a request every few seconds to MetricsListen and
// connect again whenever the service closes them.
//
// Each run starts the service on a time-stamping board over the bench rig with MetricsListen,
// holds the slow connections from a thread of their own (one poll loop), and scrapes from this
// thread every 500 ms, each scrape given until the next one is due (Prometheus' scrape timeout
// cannot be longer than its interval). A scrape counts when the whole answer, a 200, has come
// and the connection closed in that time. Beside it: the slow connections opened (the closes
// they met), and the longest gap between two feeds, which the port must not touch.
//
// Usage: brindlecove-bench-slow-scrapers [build dir] [runs] [seconds] [slow connections]

#include "ProcessSampling.h"
#include "SupervisedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int ConnectNonBlocking(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Every connection sends the next byte of a request that never ends, one every `every`, and is
// opened again as soon as the service closes it.
class SlowCrowd {
public:
    SlowCrowd(quint16 port, int count, std::chrono::milliseconds every)
        : port_(port), every_(every), fds_(count, -1), sent_(count, 0), next_(count) {
        thread_ = std::thread([this] { run(); });
    }
    ~SlowCrowd() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    long long opened() const { return opened_; }

private:
    void open(std::size_t i, Clock::time_point now) {
        if (fds_[i] >= 0)
            ::close(fds_[i]);
        fds_[i] = ConnectNonBlocking(port_);
        sent_[i] = 0;
        // Spread over the period, so that the bytes come steadily rather than in bursts.
        next_[i] = now + every_ * static_cast<long>(i) / static_cast<long>(fds_.size());
        ++opened_;
    }
    void run() {
        static const char request[] = "GET /metrics HTTP/1.1\r\nHost: rig\r\nX-Slow: ";
        std::vector<pollfd> waits(fds_.size());
        for (std::size_t i = 0; i < fds_.size(); ++i)
            open(i, Clock::now());
        while (!stop_) {
            for (std::size_t i = 0; i < fds_.size(); ++i)
                waits[i] = {fds_[i], POLLIN, 0};
            ::poll(waits.data(), waits.size(), 50);
            const Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (fds_[i] < 0) {
                    open(i, now);
                    continue;
                }
                if (waits[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char sink[512];
                    const ssize_t got = ::recv(fds_[i], sink, sizeof sink, MSG_DONTWAIT);
                    if (got == 0 || (got < 0 && errno != EAGAIN)) {
                        open(i, now);
                        continue;
                    }
                }
                if (now >= next_[i]) {
                    const char byte = sent_[i] < sizeof request - 1 ? request[sent_[i]] : 'a';
                    if (::send(fds_[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                        ++sent_[i];
                    next_[i] = now + every_;
                }
            }
        }
    }

    quint16 port_;
    std::chrono::milliseconds every_;
    std::vector<int> fds_;
    std::vector<std::size_t> sent_;
    std::vector<Clock::time_point> next_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> opened_{0};
    std::thread thread_;
};

// One scrape by `until`: true when the whole 200 came and the service closed the connection.
bool Scrape(quint16 port, Clock::time_point until) {
    const int fd = ConnectNonBlocking(port);
    if (fd < 0)
        return false;
    const auto left = [until] {
        return static_cast<int>(std::max<long long>(
            0,
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()));
    };
    pollfd wait{fd, POLLOUT, 0};
    bool ok = ::poll(&wait, 1, left()) == 1;
    static const char request[] =
        "GET /metrics HTTP/1.1\r\nHost: rig\r\nAccept: text/plain\r\n\r\n";
    ok = ok && ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1);
    QByteArray answer;
    bool closed = false;
    while (ok && !closed) {
        wait = {fd, POLLIN, 0};
        if (::poll(&wait, 1, left()) != 1)
            break;
        char buffer[8192];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            answer.append(buffer, got);
        else if (got == 0)
            closed = true;
        else if (errno != EAGAIN)
            break;
    }
    ::close(fd);
    return closed && answer.startsWith("HTTP/1.1 200") && answer.contains("brindlecove_board_up");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString buildDir = args.value(0, QCoreApplication::applicationDirPath());
    const int runs = args.value(1, QStringLiteral("3")).toInt();
    const int seconds = args.value(2, QStringLiteral("60")).toInt();
    const int slow = args.value(3, QStringLiteral("1000")).toInt();
    const QString service = buildDir + QStringLiteral("/brindlecoved");

    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, slow + 256));
    ::setrlimit(RLIMIT_NOFILE, &files);

    std::vector<double> answeredShare, longestGap, reopenedPerSecond;
    for (int run = 1; run <= runs; ++run) {
        SupervisedProgram metered;
        const quint16 port = FreePort();
        if (!metered.plug() ||
            !metered.start(service, {QStringLiteral("--metrics-listen"),
                                     QStringLiteral("127.0.0.1:") + QString::number(port)})) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(service));
            return 1;
        }
        QDeadlineTimer deadline(30000);
        while (!metered.fed() && !deadline.hasExpired())
            QThread::msleep(100);
        if (!metered.fed()) {
            std::fprintf(stderr, "the service did not feed its board\n");
            return 1;
        }
        QThread::sleep(3); // past start-up

        const Clock::time_point from = Clock::now();
        int asked = 0;
        int answered = 0;
        long long opened = 0;
        {
            SlowCrowd crowd(port, slow, std::chrono::seconds(3));
            QThread::sleep(5); // the crowd in place
            Clock::time_point next = Clock::now();
            const Clock::time_point end = next + std::chrono::seconds(seconds);
            while (next < end) {
                const Clock::time_point due = next + std::chrono::milliseconds(500);
                ++asked;
                answered += Scrape(port, due) ? 1 : 0;
                metered.notify->Receive(); // as systemd does: a full socket stops the loop
                std::this_thread::sleep_until(due);
                next = due;
            }
            opened = crowd.opened();
        }
        const FeedGaps gaps = GapsOf(metered.board->feeds(), from);
        const double share = 100.0 * answered / std::max(asked, 1);
        const double reopened = static_cast<double>(opened - slow) / (seconds + 5);
        std::printf("run %d  scrapes answered %d/%d (%.2f %%) beside %d slow connections "
                    "(%.0f opened again a second); longest feed gap %.3f s\n",
                    run, answered, asked, share, slow, reopened, gaps.max);
        std::fflush(stdout);
        answeredShare.push_back(share);
        longestGap.push_back(gaps.max);
        reopenedPerSecond.push_back(reopened);
        StopProcess(metered.program);
    }
    std::printf("\n%d runs; load average (1 min) at the end: %s\n", runs,
                ReadAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).data());
    Summary("scrapes answered, %", answeredShare);
    Summary("slow opened again/s", reopenedPerSecond);
    Summary("longest feed gap, s", longestGap);
    return 0;
}
