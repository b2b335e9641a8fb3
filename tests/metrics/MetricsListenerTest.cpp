#include "metrics/MetricsListener.h"
#include "metrics/MetricsText.h"
#include "support/WaitUntil.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

ListenAddress Loopback(quint16 port = 0) {
    return {QHostAddress(QHostAddress::LocalHost), port};
}

// A port nobody holds right now.
quint16 ListenerFreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Answer {
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server closed the connection after it
};

// One request on a connection of its own, read until the server closes it.
Answer Ask(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        all += socket.readAll();
    all += socket.readAll();
    const qsizetype split = all.indexOf("\r\n\r\n");
    return {all.left(split), split < 0 ? QByteArray() : all.mid(split + 4),
            socket.state() == QAbstractSocket::UnconnectedState};
}

struct Listener : ::testing::Test {
    std::atomic<int> renders{0};
    std::unique_ptr<MetricsListener> listener;

    void Start(CappedTcpServer::Limits limits = {}) {
        listener = std::make_unique<MetricsListener>(
            [this] {
                ++renders;
                return QByteArrayLiteral("brindlecove_board_up 1\n");
            },
            limits);
        QString error;
        ASSERT_TRUE(listener->Listen(Loopback(ListenerFreePort()), &error)) << error.toStdString();
    }
};

struct RequestCase {
    const char* name;
    const char* request;
    const char* status;
    bool rendered;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class ListenerRequests : public Listener, public ::testing::WithParamInterface<RequestCase> {};

// Each answer closes its connection: a scraper holds nothing between scrapes.
TEST_P(ListenerRequests, AnswersAndCloses) {
    const RequestCase& c = GetParam();
    Start();
    const Answer answer = Ask(listener->port(), c.request);
    EXPECT_TRUE(answer.head.startsWith(c.status)) << answer.head.toStdString();
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(renders > 0, c.rendered);
    if (c.rendered) {
        EXPECT_TRUE(answer.head.contains("Content-Type: text/plain; version=0.0.4"))
            << answer.head.toStdString();
        EXPECT_EQ(answer.body, "brindlecove_board_up 1\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ListenerRequests,
    ::testing::Values(
        RequestCase{"Metrics", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200", true},
        RequestCase{"MetricsWithQuery", "GET /metrics?x=1 HTTP/1.1\r\nHost: x\r\n\r\n",
                    "HTTP/1.1 200", true},
        RequestCase{"Root", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404", false},
        RequestCase{"Elsewhere", "GET /metrics/x HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404",
                    false},
        RequestCase{"NotGet", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
                    "HTTP/1.1 405", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A port another holds is said with the system's words, and nothing is served.
TEST_F(Listener, PortInUseIsRefusedWithTheReason) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    MetricsListener second([] { return QByteArray(); });
    QString error;
    EXPECT_FALSE(second.Listen(Loopback(holder.serverPort()), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(second.port(), 0);
}

// Connections past the cap are closed at once; those that hang are cut after their time, and the
// port serves again.
TEST_F(Listener, CapsAndCutsConnectionsThatNeverFinish) {
    Start({/*connections=*/2, std::chrono::milliseconds(1500), 64 * 1024});
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, listener->port());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
        idle.back()->write("GET /metr"); // and never the rest
        idle.back()->waitForBytesWritten(1000);
    }
    ASSERT_TRUE(WaitUntil([&] { return listener->refused() == 3; }, std::chrono::seconds(5)))
        << listener->refused();
    EXPECT_EQ(listener->open(), 2);
    EXPECT_TRUE(WaitUntil([&] { return listener->open() == 0; }, std::chrono::seconds(5)));
    const Answer answer = Ask(listener->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(answer.head.startsWith("HTTP/1.1 200")) << answer.head.toStdString();
}

// A request that never ends costs no more than the limit: the connection is cut, not buffered.
TEST_F(Listener, EndlessRequestIsCut) {
    Start({4, std::chrono::seconds(30), 16 * 1024});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, listener->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /metrics HTTP/1.1\r\nX-Long: ");
    const QByteArray filler(4096, 'a');
    for (int i = 0; i < 64 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(filler);
        socket.waitForBytesWritten(1000);
    }
    EXPECT_TRUE(WaitUntil([&] { return listener->open() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(renders, 0);
}

} // namespace
