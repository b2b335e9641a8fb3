#include "metrics/MetricsListener.h"
#include "metrics/MetricsText.h"
#include "support/LoopbackConnect.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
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
    const char* body; // the body expected when rendered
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
        // The length of the text, with or without the text.
        EXPECT_TRUE(answer.head.contains("Content-Length: 23")) << answer.head.toStdString();
        EXPECT_EQ(answer.body, c.body);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ListenerRequests,
    ::testing::Values(
        RequestCase{"Metrics", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200", true,
                    "brindlecove_board_up 1\n"},
        RequestCase{"MetricsWithQuery", "GET /metrics?x=1 HTTP/1.1\r\nHost: x\r\n\r\n",
                    "HTTP/1.1 200", true, "brindlecove_board_up 1\n"},
        RequestCase{"HeadOfMetrics", "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200",
                    true, ""},
        RequestCase{"Root", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404", false, ""},
        RequestCase{"Elsewhere", "GET /metrics/x HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404",
                    false, ""},
        RequestCase{"NotGet", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
                    "HTTP/1.1 405", false, ""}),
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

// A connection that opens and asks nothing, or asks a byte at a time: never whole.
struct SlowConnection {
    int fd = -1;
    explicit SlowConnection(quint16 port) : fd(ConnectLoopback(port)) {}
    ~SlowConnection() {
        if (fd >= 0)
            ::close(fd);
    }
    SlowConnection(const SlowConnection&) = delete;
    SlowConnection& operator=(const SlowConnection&) = delete;
    void Send(const char* bytes) const {
        [[maybe_unused]] const ssize_t sent = ::send(fd, bytes, std::strlen(bytes), MSG_NOSIGNAL);
    }
    // Whether the server has closed it: what it sent is read away first.
    bool Closed() const {
        char buffer[1024];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
};

// Many connections that have not asked yet, past the cap and all within their time: each new one
// takes the place of the oldest, so a scraper that asks at once is answered every time, and the
// newest slow ones are those still held.
TEST_F(Listener, PromptScrapesAreAnsweredBesideManySlowConnections) {
    Start({/*connections=*/4, std::chrono::seconds(30), std::chrono::seconds(30), 64 * 1024});
    std::vector<std::unique_ptr<SlowConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<SlowConnection>(listener->port()));
        ASSERT_GE(slow.back()->fd, 0) << "connection " << i;
        if (i % 2 == 0)
            slow.back()->Send("GET /metr"); // and never the rest
    }
    ASSERT_TRUE(WaitUntil([&] { return listener->refused() == 36; }, std::chrono::seconds(5)))
        << listener->refused();
    EXPECT_EQ(listener->open(), 4);
    EXPECT_TRUE(slow.front()->Closed());
    EXPECT_FALSE(slow.back()->Closed());
    for (int scrape = 0; scrape < 10; ++scrape) {
        const Answer answer = Ask(listener->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(answer.head.startsWith("HTTP/1.1 200"))
            << "scrape " << scrape << ": " << answer.head.toStdString();
        slow.push_back(std::make_unique<SlowConnection>(listener->port()));
    }
    EXPECT_EQ(renders, 10);
}

// A request that comes a byte at a time is closed when its time to ask is up, long before its
// connection's time, however steadily the bytes come; one that asked in time is answered.
TEST_F(Listener, RequestNotWholeInTimeIsClosed) {
    Start({4, std::chrono::milliseconds(600), std::chrono::seconds(30), 64 * 1024});
    SlowConnection trickle(listener->port());
    ASSERT_GE(trickle.fd, 0);
    const char request[] = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    const QDeadlineTimer enough(std::chrono::seconds(10));
    std::size_t sent = 0;
    while (!trickle.Closed() && !enough.hasExpired() && sent < sizeof request - 2) {
        const char byte[2] = {request[sent++], 0};
        trickle.Send(byte);
        QThread::msleep(100);
    }
    EXPECT_TRUE(trickle.Closed()) << "still open after " << sent << " bytes";
    EXPECT_EQ(listener->late(), 1u);
    EXPECT_EQ(renders, 0);
    const Answer answer = Ask(listener->port(), request);
    EXPECT_TRUE(answer.head.startsWith("HTTP/1.1 200")) << answer.head.toStdString();
}

// A request that never ends costs no more than the limit: the connection is cut, not buffered.
TEST_F(Listener, EndlessRequestIsCut) {
    Start({4, std::chrono::seconds(30), std::chrono::seconds(30), 16 * 1024});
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
