#include "../daemon/ServiceHarness.h"
#include "support/LoopbackConnect.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

quint16 ScraperFreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether the other end has closed: whatever it sent is read away first.
bool ClosedByPeer(int fd) {
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 0) <= 0)
            return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            return got == 0 || errno != EAGAIN;
    }
}

// The service under a scraper that opens many connections, asks on some, and reads none: the
// board is fed every second all along, at most four connections are kept, each for a few seconds,
// and afterwards the port answers as before.
TEST(HostileScraper, FeedKeepsItsSecondAndConnectionsAreCappedAndClosed) {
    const quint16 port = ScraperFreePort();
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--metrics-listen"),
                                           QStringLiteral("127.0.0.1:") + QString::number(port)}));
    ASSERT_TRUE(run.link()) << run.errors.toStdString();
    run.board.drain();

    std::vector<int> hostile;
    for (int i = 0; i < 64; ++i) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        // Half ask and never read the answer; the others say nothing at all.
        if (i % 2 == 0) {
            const char request[] = "GET /metrics HTTP/1.1\r\nHost: rig\r\n\r\n";
            ASSERT_EQ(::send(fd, request, sizeof request - 1, 0), ssize_t(sizeof request - 1));
        }
        hostile.push_back(fd);
    }
    const std::vector<qint64> times = run.board.arrivalTimes(7000);

    ASSERT_GE(times.size(), std::size_t(6)) << "feed bytes while scraped: " << times.size();
    EXPECT_LT(times.front(), 1500);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i] - times[i - 1], 1500) << "gap before feed byte " << i;
    int closed = 0;
    for (const int fd : hostile) {
        closed += ClosedByPeer(fd) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(closed, 64) << "connections still held after their time";

    // Still serving, and what it serves promtool takes.
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    const char request[] = "GET /metrics HTTP/1.1\r\nHost: rig\r\n\r\n";
    ASSERT_EQ(::send(fd, request, sizeof request - 1, 0), ssize_t(sizeof request - 1));
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 5000};
        if (::poll(&wait, 1, 5000) <= 0)
            break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    ::close(fd);
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(body.contains("brindlecove_board_up 1\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("brindlecove_build_info{face=\"service\"")) << body.toStdString();
    QProcess check;
    check.start(QStandardPaths::findExecutable(QStringLiteral("promtool")),
                {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(check.waitForStarted());
    check.write(body);
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();

    EXPECT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitCode(), 0) << run.errors.toStdString();
}

} // namespace
