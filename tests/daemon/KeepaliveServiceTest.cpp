#include "ServiceHarness.h"
#include "link/WatchdogProtocol.h"
#include "support/ConfigExamples.h"
#include "support/NotifySocket.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace {

const QByteArray kKeepaliveLine =
    "<5>Keepalive: the board is linked and fed only; no check runs and no restart is sent\n";

// A keepalive service with a check that would reset the PC in a watched run, on a short second:
// it says what it does in the journal and in its status, and only feeds.
TEST(KeepaliveService, SaysSoInTheJournalAndTheStatusAndOnlyFeeds) {
    ServiceHarness run;
    run.setVariable(QStringLiteral("NOTIFY_SOCKET"), run.home.file(QStringLiteral("notify")));
    NotifySocket socket(run.home.file(QStringLiteral("notify")));
    ASSERT_TRUE(socket.bound());
    QByteArray config = kFirstStartConfig;
    run.home.write("config.inf", config.replace("VideoCardMonitor=0", "VideoCardMonitor=1")
                                     .replace("TimedRestartDays=7", "TimedRestartDays=0"));
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--keepalive"),
                                           QStringLiteral("--language"), QStringLiteral("en")}));
    ASSERT_TRUE(run.link());
    const QByteArray fed = run.collect(3500);
    QList<QByteArray> statuses;
    for (const QByteArray& message : socket.Receive())
        if (message.startsWith("STATUS="))
            statuses << message;
    ASSERT_TRUE(run.stop());

    EXPECT_TRUE(run.errors.contains(kKeepaliveLine)) << run.errors.toStdString();
    EXPECT_TRUE(run.home.read("RunLog.txt").contains(kKeepaliveLine.mid(3).chopped(1)));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), QByteArray("STATUS=KEEPALIVE: feeding only, no checks, no restart "
                                          "· WatchDog Linked! Port No.0 , Ver: 3.0105"));
    ASSERT_GE(fed.size(), 2);
    EXPECT_EQ(fed, QByteArray(fed.size(), char(protocol::FeedByte(18))));
}

// What a plain stop says: when the board, fed no more, restarts the PC.
struct StopLineRow {
    const char* name;
    const char* timeout;         // in config.inf at the start
    const char* reloadedTimeout; // in config.inf at a SIGHUP before the stop; none: no reload
    int seconds;
};

void PrintTo(const StopLineRow& row, std::ostream* os) {
    *os << row.name;
}

class StopLine : public ::testing::TestWithParam<StopLineRow> {};

TEST_P(StopLine, SaysWhenTheBoardRestartsThePcAtWarning) {
    const StopLineRow& row = GetParam();
    ServiceHarness run;
    QByteArray config = kFirstStartConfig;
    run.home.write("config.inf",
                   QByteArray(config).replace("timeout=180", QByteArray("timeout=") + row.timeout));
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--language"), QStringLiteral("en")}));
    ASSERT_TRUE(run.link());
    run.collect(1200);
    if (row.reloadedTimeout) {
        run.home.write("config.inf",
                       config.replace("timeout=180", QByteArray("timeout=") + row.reloadedTimeout));
        ASSERT_EQ(::kill(static_cast<pid_t>(run.process.processId()), SIGHUP), 0);
        run.collect(2500); // a feed with the new timeout reaches the board
    }
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitCode(), 0);

    const QByteArray line = "the board restarts this PC in " + QByteArray::number(row.seconds) +
                            " s unless a client feeds it again";
    EXPECT_TRUE(run.errors.endsWith("<4>" + line + '\n')) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count("the board restarts this PC"), 1);
    EXPECT_TRUE(run.home.read("RunLog.txt").contains(line));
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, StopLine,
    ::testing::Values(StopLineRow{"AsStarted", "180", nullptr, 180},
                      StopLineRow{"Shortest", "10", nullptr, 10},
                      // The board counts from the last timeout it took, not the first.
                      StopLineRow{"ChangedByReload", "30", "1270", 1270}),
    [](const auto& info) { return std::string(info.param.name); });

// No board, nothing counts down: a stop says nothing of a restart.
TEST(StopLineUnlinked, SaysNothingWithoutABoard) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--language"), QStringLiteral("en")}));
    ASSERT_TRUE(WaitUntil([&run] { return run.errors.contains("System startup!"); },
                          std::chrono::milliseconds(10000)));
    run.collect(500); // probes only, never answered
    ASSERT_TRUE(run.stop());
    EXPECT_FALSE(run.errors.contains("the board restarts this PC")) << run.errors.toStdString();
}

// One client per folder: a second one is refused while the first runs, whatever the first is
// doing; once the first is killed outright, the next one starts and links.
TEST(SecondClient, RefusedWhileTheFirstRunsAndStartsOnceItIsKilled) {
    ServiceHarness first;
    ASSERT_TRUE(first.start("brindlecoved"));
    ASSERT_TRUE(first.link());
    const qint64 firstPid = first.process.processId();

    QProcess second;
    QProcessEnvironment env = first.process.processEnvironment();
    second.setProcessEnvironment(env);
    second.start(ServiceHarness::Program("brindlecoved"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3);
    const QByteArray said = second.readAllStandardError();
    EXPECT_EQ(said, "brindlecoved: another client already runs on " +
                        QFile::encodeName(first.home.path()) + " (process " +
                        QByteArray::number(firstPid) +
                        "); one client per board, this one does not start\n");
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_FALSE(first.home.read("RunLog.txt").contains("未正常结束"))
        << "the refused one judged no previous run";

    first.process.kill(); // SIGKILL: no end of its own, the kernel drops the lock
    ASSERT_TRUE(first.process.waitForFinished(10000));
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(ServiceHarness::Program("brindlecoved"), {});
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_FALSE(third.waitForFinished(3000)) << third.readAllStandardError().toStdString();
    EXPECT_EQ(third.state(), QProcess::Running);
    third.terminate();
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
}

} // namespace
