/*
 * Checks what the service sends to a notify socket the test binds itself. That means one READY=1,
 * STATUS lines that follow the board's link and loss, WATCHDOG=1 pulses paced by WATCHDOG_USEC and
 * WATCHDOG_PID, nothing sent or complained of without a socket, and the DRY RUN prefix on every
 * status. NotifiedService ties a harness, the socket and a clock together. Its read stamps each
 * message with the time it was read, so tests compare those stamps against moments taken from the
 * same clock.
 */
#include "ServiceHarness.h"
#include "support/NotifySocket.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// What came to the test's notify socket, with the milliseconds since the service started.
struct Message {
    QByteArray text;
    qint64 atMs;
};

// The service run with the test's notify socket in NOTIFY_SOCKET, and a clock started with it.
struct NotifiedService {
    NotifiedService() {
        // NOTIFY_SOCKET must be set through setVariable before start, because start removes any
        // inherited one.
        run.setVariable(QStringLiteral("NOTIFY_SOCKET"), run.home.file(QStringLiteral("notify")));
        clock.start();
    }
    // Every message so far, stamped as it is read.
    void read() {
        // The stamp is the time of reading, not of sending, so it lags by up to one poll of the
        // caller.
        for (QByteArray& text : socket.Receive())
            messages.push_back({std::move(text), clock.elapsed()});
    }
    ServiceHarness run;
    // socket is declared after run, so run.home already exists when the socket path is built.
    NotifySocket socket{run.home.file(QStringLiteral("notify"))};
    QElapsedTimer clock;
    std::vector<Message> messages;
};

TEST(ServiceNotify, ReadyOnceAndStatusFollowsTheLink) {
    NotifiedService service;
    // Binds the four public members in declaration order.
    auto& [run, socket, clock, messages] = service;
    ASSERT_TRUE(socket.bound());
    ASSERT_TRUE(run.start("brindlecoved"));

    // Matches whole messages, anywhere in what has been read so far.
    const auto saw = [&messages](const QByteArray& text) {
        for (const auto& message : messages) {
            if (message.text == text)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            service.read();
            return saw("STATUS=正在查找看门狗...");
        },
        std::chrono::milliseconds(20000)));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(WaitUntil(
        [&] {
            service.read();
            return saw("STATUS=看门狗已连接，端口0 , Ver: 3.0105");
        },
        std::chrono::milliseconds(5000)));
    // Lost board: the search and its status come back.
    const qint64 unpluggedAt = clock.elapsed();
    run.board.unplug();
    ASSERT_TRUE(WaitUntil(
        [&] {
            service.read();
            // Only the last message counts, and it must be stamped after the unplug, because the
            // same searching status was already sent before the link.
            return messages.back().text == "STATUS=正在查找看门狗..." &&
                   messages.back().atMs > unpluggedAt;
        },
        std::chrono::milliseconds(5000)));
    // Three more seconds let any late or repeated message arrive before the counts below.
    run.collect(3000);
    service.read();
    ASSERT_TRUE(run.stop());

    int ready = 0;
    QList<QByteArray> statuses;
    for (const auto& message : messages) {
        if (message.text == "READY=1")
            ++ready;
        else if (message.text.startsWith("STATUS="))
            statuses << message.text;
        else
            ADD_FAILURE() << "unexpected message " << message.text.toStdString();
    }
    EXPECT_EQ(ready, 1);
    // Two equal statuses in a row count as a failure.
    for (int i = 1; i < statuses.size(); ++i)
        EXPECT_NE(statuses.at(i), statuses.at(i - 1)) << "only changes are told";
}

// The manager's watchdog as systemd hands it over, and how often WATCHDOG=1 must come.
struct WatchdogCase {
    const char* name;
    const char* usec; // WATCHDOG_USEC, nullptr: unset
    const char* pid;  // WATCHDOG_PID, nullptr: unset
    // The expected pulse rate per second.
    double perSecond; // 0: never
    // Whether standard error must contain the line the service writes for a WATCHDOG_USEC it
    // cannot read.
    bool problemSaid;
};

void PrintTo(const WatchdogCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceWatchdog : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(ServiceWatchdog, PulsesAtHalfTheTimeoutAndOnlyWhenOneIsKept) {
    const WatchdogCase& c = GetParam();
    NotifiedService service;
    auto& [run, socket, clock, messages] = service;
    ASSERT_TRUE(socket.bound());
    if (c.usec)
        run.setVariable(QStringLiteral("WATCHDOG_USEC"), QString::fromLatin1(c.usec));
    if (c.pid)
        run.setVariable(QStringLiteral("WATCHDOG_PID"), QString::fromLatin1(c.pid));
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    service.read();
    const qint64 linkedAt = clock.elapsed();
    // The result is ignored. The predicate turns true once 8.5 s have passed since the link, which
    // comes before the 10 s limit.
    WaitUntil(
        [&] {
            service.read();
            return clock.elapsed() > linkedAt + 8500;
        },
        std::chrono::milliseconds(10000));
    ASSERT_TRUE(run.stop());

    // From the second tick on: until the first one its own timer may still pulse.
    std::vector<qint64> pulses;
    int allPulses = 0;
    for (const auto& message : messages) {
        if (message.text != "WATCHDOG=1")
            continue;
        ++allPulses;
        // Pulses in the first 1.5 s after the link are left out of the rate, but they still count
        // in allPulses.
        if (message.atMs > linkedAt + 1500)
            pulses.push_back(message.atMs);
    }
    if (c.perSecond == 0) {
        EXPECT_EQ(allPulses, 0);
    } else {
        ASSERT_GE(pulses.size(), 3u);
        // The rate runs from the first to the last pulse. For FourSeconds, five pulses 2000 ms
        // apart give 4 gaps over 8000 ms, which is 0.5 per second.
        const double perSecond = (pulses.size() - 1) * 1000.0 / (pulses.back() - pulses.front());
        // A slack of 0.15 per second absorbs delays from polling the socket.
        EXPECT_NEAR(perSecond, c.perSecond, 0.15);
    }
    EXPECT_EQ(run.errors.contains("无法读取服务管理器的看门狗时限"), c.problemSaid)
        << run.errors.toStdString();
}

// WATCHDOG_PID 1 names another process, so no pulse may come. A one-second timeout still gives one
// pulse a second, and so does an unreadable value.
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
    // Every line the service writes about the service manager, such as the unreadable-timeout
    // line, contains this substring.
    EXPECT_FALSE(run.errors.contains("服务管理器")) << run.errors.toStdString();
}

TEST(ServiceNotify, DryRunIsInEveryStatus) {
    NotifiedService service;
    auto& [run, socket, clock, messages] = service;
    ASSERT_TRUE(socket.bound());
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--dry-run")}));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(WaitUntil(
        [&] {
            service.read();
            // The emptiness check guards back().
            return !messages.empty() &&
                   messages.back().text == "STATUS=DRY RUN · 看门狗已连接，端口0 , Ver: 3.0105";
        },
        std::chrono::milliseconds(5000)));
    ASSERT_TRUE(run.stop());
    for (const auto& message : messages) {
        if (message.text.startsWith("STATUS=")) {
            // Every status, including those sent before the link, must carry the prefix.
            EXPECT_TRUE(message.text.startsWith("STATUS=DRY RUN")) << message.text.toStdString();
        }
    }
}

} // namespace
