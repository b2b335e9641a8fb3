#include "link/WatchdogProtocol.h"
#include "support/SupervisedClient.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

// A keepalive run of the program: the board linked and fed by the feed's own thread, each check
// armed to fail on its seconds, as in a watched run where the same arrangement resets the PC.
struct KeepaliveRow {
    const char* name;
    std::function<void(SupervisedClient&)> arrange; // once linked
    std::function<void(SupervisedClient&)> fail;    // right before the first failing second
    std::vector<std::int32_t> failsAt;
    const char* failureLine; // what a watched run would log
};

void PrintTo(const KeepaliveRow& row, std::ostream* os) {
    *os << row.name;
}

class Keepalive : public ::testing::TestWithParam<KeepaliveRow>, public SupervisedClient {
protected:
    void SetUp() override {
        mode = RunMode::Keepalive;
        Make();
        ::StartLinked(*app, board); // the feed's thread and the tick keep running
    }

    // What reaches the board while the event loop runs for `ms`.
    QByteArray Collect(int ms) {
        QByteArray line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            line += board.drain();
            QThread::msleep(20);
        }
        return line + board.drain();
    }
};

TEST_P(Keepalive, FailingCheckStaysSilentAndTheFeedGoesOn) {
    const KeepaliveRow& row = GetParam();
    row.arrange(*this);
    for (std::size_t i = 0; i < row.failsAt.size(); ++i) {
        if (i == 0 && row.fail)
            row.fail(*this);
        TickAt(row.failsAt[i]);
    }
    const QByteArray line = Collect(2500);
    EXPECT_FALSE(line.contains(char(protocol::kResetCommand))) << runLog().toStdString();
    ASSERT_GE(line.size(), 2) << "fed once a second";
    for (const char byte : line)
        EXPECT_TRUE(protocol::IsFeedByte(static_cast<std::uint8_t>(byte))) << int(byte);
    EXPECT_TRUE(app->feeding());

    const QString log = runLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Keepalive: the board is linked and fed only; no check "
                                            "runs and no restart is sent")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromUtf8(row.failureLine))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("System Restart"))) << log.toStdString();
    EXPECT_TRUE(resets().isEmpty());
    EXPECT_EQ(ended, 0) << "the schedule never ends a keepalive run";
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Keepalive,
    ::testing::Values(KeepaliveRow{"UnreachableHost",
                                   [](SupervisedClient& t) {
                                       t.app->settings().setTextHttpName(
                                           QStringLiteral("brindlecove-test.invalid"));
                                   },
                                   nullptr,
                                   {50, 170},
                                   "Cannot link:brindlecove-test.invalid"},
                      KeepaliveRow{
                          "LostVideoCard",
                          [](SupervisedClient& t) { t.app->settings().setCheckVideoCard(1); },
                          [](SupervisedClient& t) { t.pci.RemoveDevice(0x02); },
                          {7, 8},
                          "VideoCard Error"},
                      KeepaliveRow{"ScheduledDay",
                                   [](SupervisedClient& t) { t.app->state().TimedRestartDays = 1; },
                                   nullptr,
                                   {86400},
                                   "Timed restart system!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A restart asked all the same (the Reset now button of a face that has one) is held back and
// said, and no byte but feeds reaches the board.
TEST(KeepaliveRun, RestartAskedIsHeldBack) {
    SupervisedClient client;
    client.mode = RunMode::Keepalive;
    client.Make();
    client.StartLinked();
    client.app->ResetNow();
    client.app->RequestRestart(
        {event::ResetAsk::Check, QStringLiteral("x"), QStringLiteral("why")});
    EXPECT_FALSE(client.ResetArrives(std::chrono::milliseconds(1500)));
    EXPECT_TRUE(client.runLog().contains(QStringLiteral("restart held back: keepalive: why")))
        << client.runLog().toStdString();
}

} // namespace
