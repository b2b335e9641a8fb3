#include "ServiceHarness.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The test's own notify socket, as systemd would hold it.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(),
                    std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
        bound_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool bound() const { return bound_; }

    // Every message so far, with the milliseconds since `clock` started.
    void read(const QElapsedTimer& clock) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
            messages.push_back({QByteArray(buffer, got), clock.elapsed()});
    }

    struct Message {
        QByteArray text;
        qint64 atMs;
    };
    std::vector<Message> messages;

private:
    QString path_;
    int fd_ = -1;
    bool bound_ = false;
};

// The service run with the test's notify socket in NOTIFY_SOCKET, and a clock started with it.
struct NotifiedService {
    NotifiedService() {
        run.setVariable(QStringLiteral("NOTIFY_SOCKET"), run.home.file(QStringLiteral("notify")));
        clock.start();
    }
    ServiceHarness run;
    NotifySocket socket{run.home.file(QStringLiteral("notify"))};
    QElapsedTimer clock;
};

TEST(ServiceNotify, ReadyOnceAndStatusFollowsTheLink) {
    NotifiedService service;
    auto& [run, socket, clock] = service;
    ASSERT_TRUE(socket.bound());
    ASSERT_TRUE(run.start("brindlecoved"));

    const auto saw = [&socket](const QByteArray& text) {
        for (const auto& message : socket.messages) {
            if (message.text == text)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            socket.read(clock);
            return saw("STATUS=正在查找看门狗...");
        },
        std::chrono::milliseconds(20000)));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(WaitUntil(
        [&] {
            socket.read(clock);
            return saw("STATUS=看门狗已连接，端口0 , Ver: 3.0105");
        },
        std::chrono::milliseconds(5000)));
    // Lost board: the search and its status come back.
    const qint64 unpluggedAt = clock.elapsed();
    run.board.unplug();
    ASSERT_TRUE(WaitUntil(
        [&] {
            socket.read(clock);
            return socket.messages.back().text == "STATUS=正在查找看门狗..." &&
                   socket.messages.back().atMs > unpluggedAt;
        },
        std::chrono::milliseconds(5000)));
    run.collect(3000);
    socket.read(clock);
    ASSERT_TRUE(run.stop());

    int ready = 0;
    QList<QByteArray> statuses;
    for (const auto& message : socket.messages) {
        if (message.text == "READY=1")
            ++ready;
        else if (message.text.startsWith("STATUS="))
            statuses << message.text;
        else
            ADD_FAILURE() << "unexpected message " << message.text.toStdString();
    }
    EXPECT_EQ(ready, 1);
    for (int i = 1; i < statuses.size(); ++i)
        EXPECT_NE(statuses.at(i), statuses.at(i - 1)) << "only changes are told";
}

// The manager's watchdog as systemd hands it over, and how often WATCHDOG=1 must come.
struct WatchdogCase {
    const char* name;
    const char* usec; // WATCHDOG_USEC, nullptr: unset
    const char* pid;  // WATCHDOG_PID, nullptr: unset
    double perSecond; // 0: never
    bool problemSaid;
};

void PrintTo(const WatchdogCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceWatchdog : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(ServiceWatchdog, PulsesAtHalfTheTimeoutAndOnlyWhenOneIsKept) {
    const WatchdogCase& c = GetParam();
    NotifiedService service;
    auto& [run, socket, clock] = service;
    ASSERT_TRUE(socket.bound());
    if (c.usec)
        run.setVariable(QStringLiteral("WATCHDOG_USEC"), QString::fromLatin1(c.usec));
    if (c.pid)
        run.setVariable(QStringLiteral("WATCHDOG_PID"), QString::fromLatin1(c.pid));
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    socket.read(clock);
    const qint64 linkedAt = clock.elapsed();
    WaitUntil(
        [&] {
            socket.read(clock);
            return clock.elapsed() > linkedAt + 8500;
        },
        std::chrono::milliseconds(10000));
    ASSERT_TRUE(run.stop());

    // From the second tick on: until the first one its own timer may still pulse.
    std::vector<qint64> pulses;
    int allPulses = 0;
    for (const auto& message : socket.messages) {
        if (message.text != "WATCHDOG=1")
            continue;
        ++allPulses;
        if (message.atMs > linkedAt + 1500)
            pulses.push_back(message.atMs);
    }
    if (c.perSecond == 0) {
        EXPECT_EQ(allPulses, 0);
    } else {
        ASSERT_GE(pulses.size(), 3u);
        const double perSecond = (pulses.size() - 1) * 1000.0 / (pulses.back() - pulses.front());
        EXPECT_NEAR(perSecond, c.perSecond, 0.15);
    }
    EXPECT_EQ(run.errors.contains("无法读取服务管理器的看门狗时限"), c.problemSaid)
        << run.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, ServiceWatchdog,
    ::testing::Values(WatchdogCase{"NoWatchdog", nullptr, nullptr, 0, false},
                      WatchdogCase{"FourSeconds", "4000000", nullptr, 0.5, false},
                      WatchdogCase{"OneSecondIsEveryTick", "1000000", nullptr, 1.0, false},
                      WatchdogCase{"WatchdogOfAnotherProcess", "4000000", "1", 0, false},
                      // Unreadable: the manager may keep one all the same.
                      WatchdogCase{"Unreadable", "soon", nullptr, 1.0, true}),
    [](const ::testing::TestParamInfo<WatchdogCase>& info) { return info.param.name; });

TEST(ServiceNotify, WithoutNotifySocketNothingIsSentAndNothingComplains) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    run.collect(1500);
    ASSERT_TRUE(run.stop());
    EXPECT_FALSE(run.errors.contains("服务管理器")) << run.errors.toStdString();
}

TEST(ServiceNotify, DryRunIsInEveryStatus) {
    NotifiedService service;
    auto& [run, socket, clock] = service;
    ASSERT_TRUE(socket.bound());
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--dry-run")}));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(WaitUntil(
        [&] {
            socket.read(clock);
            return !socket.messages.empty() &&
                   socket.messages.back().text ==
                       "STATUS=DRY RUN · 看门狗已连接，端口0 , Ver: 3.0105";
        },
        std::chrono::milliseconds(5000)));
    ASSERT_TRUE(run.stop());
    for (const auto& message : socket.messages) {
        if (message.text.startsWith("STATUS=")) {
            EXPECT_TRUE(message.text.startsWith("STATUS=DRY RUN")) << message.text.toStdString();
        }
    }
}

} // namespace
