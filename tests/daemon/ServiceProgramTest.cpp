#include "ServiceHarness.h"
#include "link/WatchdogProtocol.h"
#include "support/ConfigExamples.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QByteArray WithoutTimeStamps(QByteArray log) {
    static const QRegularExpression stamp(
        QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]"));
    return QString::fromUtf8(log).replace(stamp, QStringLiteral("[time]")).toUtf8();
}

// A run: linked, fed for a few seconds, stopped. Returns the feed bytes.
QByteArray LinkedRun(ServiceHarness& run, const char* program, const QStringList& arguments) {
    EXPECT_TRUE(run.start(program, arguments)) << run.process.errorString().toStdString();
    EXPECT_TRUE(run.link()) << "no probe came";
    const QByteArray feeds = run.collect(3500);
    EXPECT_TRUE(run.stop());
    return feeds;
}

// The same run under the window and under the service leaves the same files behind.
TEST(ServiceProgram, LinkedAndFedOnceASecondLeavingTheWindowsFiles) {
    ServiceHarness service;
    const QByteArray feeds = LinkedRun(service, "brindlecoved", {});
    EXPECT_EQ(service.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process.exitCode(), 0);
    const char feed = char(protocol::FeedByte(18));
    EXPECT_GE(feeds.size(), 2) << "fed once a second";
    EXPECT_LE(feeds.size(), 5) << "fed once a second";
    EXPECT_EQ(feeds, QByteArray(feeds.size(), feed));

    ServiceHarness window;
    LinkedRun(window, "brindlecove", {QStringLiteral("--no-webview")});
    EXPECT_EQ(window.process.exitCode(), 0);

    EXPECT_EQ(service.home.read("config.inf"), kFirstStartConfig);
    EXPECT_EQ(service.home.read("config.inf"), window.home.read("config.inf"));
    EXPECT_EQ(WithoutTimeStamps(service.home.read("RunLog.txt")),
              WithoutTimeStamps(window.home.read("RunLog.txt")));
    EXPECT_TRUE(service.home.read("RunLog.txt").contains("系统开机!"));
    EXPECT_FALSE(QFile::exists(service.xdg.file("autostart/brindlecove.desktop")))
        << "systemd starts the service";
}

TEST(ServiceProgram, EveryLogLineGoesToStandardErrorWithItsPriority) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--language"), QStringLiteral("en")}));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(WaitUntil([&run] { return run.errors.contains("WatchDog"); },
                          std::chrono::milliseconds(5000)))
        << run.errors.toStdString();
    ASSERT_TRUE(run.stop());

    const QList<QByteArray> lines = run.errors.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QByteArray("<6>System startup!"));
    EXPECT_TRUE(lines.at(1).startsWith("<6>") && lines.at(1).contains("WatchDog"))
        << lines.at(1).toStdString();
    // Every line of the run log came out once, in the same order.
    QByteArray logged;
    for (const QByteArray& line : QByteArray(run.home.read("RunLog.txt")).split('\n')) {
        const qsizetype text = line.indexOf("] : ");
        if (text >= 0)
            logged += "<6>" + line.mid(text + 4).chopped(1) + '\n';
    }
    EXPECT_EQ(run.errors, logged);
}

TEST(ServiceProgram, WithoutADisplayTheAppCheckIsSkippedAndSaidOnce) {
    ServiceHarness run;
    QByteArray config = kFirstStartConfig;
    run.home.write("config.inf", config.replace("AppName=;", "AppName=miner;"));
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    // The supervision ticks once a second from the link on; three of them ask for the app.
    run.collect(3500);
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.errors.count("<3>没有可用的显示, 无法监控程序窗口, 跳过程序检查"), 1)
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("已停止运行")) << "skipped, not failed";
    EXPECT_FALSE(run.board.drain().contains(char(protocol::kResetCommand)));
}

TEST(ServiceProgram, HangupAppliesAChangedTimeoutWithoutARestart) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    const qint64 pid = run.process.processId();
    ASSERT_TRUE(run.collect(1500).endsWith(char(protocol::FeedByte(18))));

    QByteArray changed = kFirstStartConfig;
    changed.replace("timeout=180", "timeout=300");
    run.home.write("config.inf", changed);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGHUP), 0);
    run.collect(300); // a feed already on its way may carry the old value
    const QByteArray after = run.collect(2500);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after, QByteArray(after.size(), char(protocol::FeedByte(30))));
    EXPECT_EQ(run.process.processId(), pid);
    EXPECT_EQ(run.process.state(), QProcess::Running);
    EXPECT_EQ(run.home.read("RunLog.txt").count("系统开机!"), 1) << "no second start-up";
    EXPECT_EQ(run.home.read("config.inf"), changed) << "a reload writes nothing";
    ASSERT_TRUE(run.stop());
}

TEST(ServiceProgram, TerminateEndsWithZeroAndSendsNothingToTheBoard) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    run.collect(1200);
    const QByteArray logBefore = run.home.read("RunLog.txt");
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    const QByteArray last = run.board.drain();
    EXPECT_LE(last.size(), 1) << "at most the feed that was due";
    EXPECT_FALSE(last.contains(char(protocol::kResetCommand)));
    EXPECT_EQ(run.home.read("RunLog.txt"), logBefore) << "the shutdown logs nothing";
}

} // namespace
