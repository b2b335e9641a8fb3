/*
 * Runs the service, and for shared behaviour the window program too, against the harness board.
 * Each test checks what the run leaves behind: feed bytes on the board, config.inf and RunLog.txt,
 * the reset history, and standard error, where each log line appears with a priority prefix such
 * as <6>. The cases are a linked run compared between both programs, SIGHUP reloads with good and
 * half-written config files, a rewritten config, an unreadable DryRun switch, a SIGTERM stop and
 * the --history table. Most tests follow start, link, collect, stop in that order.
 */
#include "ServiceHarness.h"
#include "history/HistoryRecord.h"
#include "link/WatchdogProtocol.h"
#include "support/ConfigExamples.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Replaces each bracketed timestamp (a four-digit year, then two-digit fields) with [time], so the
// logs of two runs can compare equal.
QByteArray WithoutTimeStamps(QByteArray log) {
    static const QRegularExpression stamp(
        QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]"));
    return QString::fromUtf8(log).replace(stamp, QStringLiteral("[time]")).toUtf8();
}

// A run: linked, fed for a few seconds, stopped. Returns the feed bytes.
QByteArray LinkedRun(ServiceHarness& run, const char* program, const QStringList& arguments) {
    // EXPECT is used because ASSERT cannot be used in a function that returns a value, so a failed
    // start still goes on to link and stop.
    EXPECT_TRUE(run.start(program, arguments)) << run.process.errorString().toStdString();
    EXPECT_TRUE(run.link()) << "no probe came";
    // With one feed a second, the 3.5 s window is what the 2 to 5 bounds below are set for.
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
    // This is the feed for the timeout=180 that kFirstStartConfig holds.
    const char feed = char(protocol::FeedByte(18));
    EXPECT_GE(feeds.size(), 2) << "fed once a second";
    EXPECT_LE(feeds.size(), 5) << "fed once a second";
    EXPECT_EQ(feeds, QByteArray(feeds.size(), feed));

    ServiceHarness window;
    // --no-webview lets the window program run without its web view, and the offscreen platform
    // set by start gives it no display.
    LinkedRun(window, "brindlecove", {QStringLiteral("--no-webview")});
    EXPECT_EQ(window.process.exitCode(), 0);

    // When left alone, the service writes exactly the first-start config.
    EXPECT_EQ(service.home.read("config.inf"), kFirstStartConfig);
    EXPECT_EQ(service.home.read("config.inf"), window.home.read("config.inf"));
    // Only the timestamps may differ between the two programs' logs.
    EXPECT_EQ(WithoutTimeStamps(service.home.read("RunLog.txt")),
              WithoutTimeStamps(window.home.read("RunLog.txt")));
    EXPECT_TRUE(service.home.read("RunLog.txt").contains("系统开机!"));
    // The service writes no autostart entry under XDG_CONFIG_HOME.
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
    // split leaves an empty element after the final newline, so four elements means at least three
    // full lines.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.at(0), QByteArray("<6>System startup!"));
    // The home is fresh, so the previous-run line reports none.
    EXPECT_EQ(lines.at(1), QByteArray("<6>Previous run: none on record (first run)"));
    EXPECT_TRUE(lines.at(2).startsWith("<6>") && lines.at(2).contains("WatchDog"))
        << lines.at(2).toStdString();
    // Every line of the run log came out once, in the same order.
    QByteArray logged;
    // Rebuilds the expected standard error from the log. Each line's text after "] : " loses its
    // trailing carriage return and gets <4> for the stop's countdown line or <6> otherwise. Lines
    // without the marker, such as the blank first one, are skipped.
    for (const QByteArray& line : QByteArray(run.home.read("RunLog.txt")).split('\n')) {
        const qsizetype text = line.indexOf("] : ");
        if (text < 0)
            continue;
        // The stop's own line warns that the board still counts down.
        const QByteArray words = line.mid(text + 4).chopped(1);
        logged += (words.startsWith("the board restarts this PC") ? "<4>" : "<6>") + words + '\n';
    }
    // The whole text must match, so standard error holds nothing the log lacks, in the same order
    // and each line once.
    EXPECT_EQ(run.errors, logged);
}

TEST(ServiceProgram, WithoutADisplayTheAppCheckIsSkippedAndSaidOnce) {
    ServiceHarness run;
    QByteArray config = kFirstStartConfig;
    // Naming an app in AppName turns on the app check, which cannot run without a display.
    run.home.write("config.inf", config.replace("AppName=;", "AppName=miner;"));
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    // The supervision ticks once a second from the link on; three of them ask for the app.
    run.collect(3500);
    ASSERT_TRUE(run.stop());
    // count is used rather than contains: the skip must be reported once, at priority <3>, even
    // though the check is asked for three times.
    EXPECT_EQ(run.errors.count("<3>没有可用的显示, 无法监控程序窗口, 跳过程序检查"), 1)
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("已停止运行")) << "skipped, not failed";
    // Skipping the check must not send a reset to the board.
    EXPECT_FALSE(run.board.drain().contains(char(protocol::kResetCommand)));
}

TEST(ServiceProgram, HangupAppliesAChangedTimeoutWithoutARestart) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    const qint64 pid = run.process.processId();
    // Ending with the old feed shows the run was feeding before the change.
    ASSERT_TRUE(run.collect(1500).endsWith(char(protocol::FeedByte(18))));

    QByteArray changed = kFirstStartConfig;
    changed.replace("timeout=180", "timeout=300");
    run.home.write("config.inf", changed);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGHUP), 0);
    // This window is thrown away on purpose.
    run.collect(300); // a feed already on its way may carry the old value
    const QByteArray after = run.collect(2500);
    ASSERT_FALSE(after.isEmpty());
    // Every byte after the pause must be the feed expected for timeout=300.
    EXPECT_EQ(after, QByteArray(after.size(), char(protocol::FeedByte(30))));
    // The same pid and a single start line show the reload happened in the running process.
    EXPECT_EQ(run.process.processId(), pid);
    EXPECT_EQ(run.process.state(), QProcess::Running);
    EXPECT_EQ(run.home.read("RunLog.txt").count("系统开机!"), 1) << "no second start-up";
    EXPECT_EQ(run.home.read("config.inf"), changed) << "a reload writes nothing";
    ASSERT_TRUE(run.stop());
}

// Half a config.inf at a reload (an editor still writing it): the board is fed as before, the
// host stays watched, and the file is left as it is.
TEST(ServiceProgram, HangupWithABrokenConfigKeepsTheRunningSettingsAndWritesNothing) {
    ServiceHarness run;
    QByteArray config = kFirstStartConfig;
    // With timeout=300 the feed differs from the default one, so a fall back to the defaults would
    // show on the board.
    config.replace("timeout=180", "timeout=300").replace("HttpName=;", "HttpName=localhost;");
    run.home.write("config.inf", config);
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(run.collect(1500).endsWith(char(protocol::FeedByte(30))));

    // The file is cut off mid-key and only timeout is whole, so the error lists every later key as
    // missing.
    const QByteArray broken = "timeout=300;//超时复位时间\r\nTimedRest";
    run.home.write("config.inf", broken);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.process.processId()), SIGHUP), 0);
    // Waiting for the error line first makes sure the feeds collected below come after the failed
    // reload.
    ASSERT_TRUE(WaitUntil([&run] { return run.errors.contains("无法读取设置文件"); },
                          std::chrono::milliseconds(5000)))
        << run.errors.toStdString();
    const QByteArray after = run.collect(2500);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after, QByteArray(after.size(), char(protocol::FeedByte(30))));
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.home.read("config.inf"), broken) << "a reload wrote config.inf";
    // No backup is made of the broken file either.
    EXPECT_FALSE(QFile::exists(run.home.file("config.inf.bak")));
    EXPECT_TRUE(run.errors.contains("<3>无法读取设置文件 config.inf（缺少 TimedRestartDays, "
                                    "HttpName, AppName, VideoCardMonitor, Check_Minimize）："
                                    "继续使用当前设置，文件未改动\n"))
        << run.errors.toStdString();
}

// A config.inf without its timeout key is written anew at start: the run still starts with its
// start line, and the line about the old file follows.
TEST(ServiceProgram, ARewrittenConfigIsSaidAfterTheStartLine) {
    ServiceHarness run;
    QByteArray config = kFirstStartConfig;
    // The key is looked up as lower-case timeout, so renaming it to Timeout leaves the file
    // without it.
    run.home.write("config.inf", config.replace("timeout=", "Timeout="));
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(run.stop());
    EXPECT_TRUE(run.errors.startsWith("<6>系统开机!\n")) << run.errors.toStdString();
    const QByteArray log = run.home.read("RunLog.txt");
    // The log opens with a blank CRLF line, followed by the bracketed start line.
    EXPECT_TRUE(log.startsWith("\r\n[")) << log.toStdString();
    EXPECT_TRUE(log.mid(2).split('\n').first().endsWith("] : 系统开机!\r")) << log.toStdString();
    // The backup's name appears after the start line, so the rewrite is reported second. If the
    // name is missing, indexOf gives -1 and the check fails.
    EXPECT_GT(log.indexOf("config.inf.bak"), log.indexOf("系统开机!")) << log.toStdString();
}

// A DryRun that cannot be read: a dry run, said as an error.
TEST(ServiceProgram, AnUnreadableDryRunIsADryRunSaidAtPriorityThree) {
    ServiceHarness run;
    // brindlecove.ini in the home holds the DryRun switch, and a value outside the listed pairs
    // cannot be read.
    run.home.write("brindlecove.ini", "DryRun=yes please\n");
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--language"), QStringLiteral("en")}));
    ASSERT_TRUE(run.link());
    ASSERT_TRUE(run.stop());
    EXPECT_TRUE(run.errors.contains("<3>Cannot read DryRun=yes please in brindlecove.ini: a switch "
                                    "is true/false, yes/no, on/off or 1/0; DRY RUN: no reset goes "
                                    "out\n"))
        << run.errors.toStdString();
    // The run still falls back to a dry run, and its usual dry-run line follows.
    EXPECT_TRUE(run.errors.contains("DRY RUN: no reset goes out; the log says"))
        << run.errors.toStdString();
}

TEST(ServiceProgram, TerminateEndsWithZeroAndSendsNothingToTheBoard) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved"));
    ASSERT_TRUE(run.link());
    run.collect(1200);
    // The log's size before the stop marks where the stop's own lines begin.
    const QByteArray logBefore = run.home.read("RunLog.txt");
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    const QByteArray last = run.board.drain();
    // A single feed may already have been due when SIGTERM came.
    EXPECT_LE(last.size(), 1) << "at most the feed that was due";
    EXPECT_FALSE(last.contains(char(protocol::kResetCommand)));
    const QByteArray added = run.home.read("RunLog.txt").mid(logBefore.size());
    // Exactly one new line may appear, the countdown for the default 180 s.
    EXPECT_TRUE(logBefore.size() > 0 &&
                added.endsWith(" : 看门狗将在 180 秒后重启电脑，"
                               "除非有程序再次喂狗\r\n") &&
                added.count('\n') == 1)
        << "the shutdown logs the board's countdown alone: " << added.toStdString();
}

// Both programs, for what they share: the reset history's start and end, --history.
class BothPrograms : public ::testing::TestWithParam<const char*> {
protected:
    // The window also gets --no-webview, while the service takes the arguments as given.
    QStringList arguments(QStringList more) const {
        if (QByteArray(GetParam()) == "brindlecove")
            more << QStringLiteral("--no-webview");
        return more;
    }
};

TEST_P(BothPrograms, StopRecordsTheEndAndTheNextStartSaysItEndedCleanly) {
    ServiceHarness run;
    // LinkedRun stops this first run, so the history should hold one start and one end.
    LinkedRun(run, GetParam(), arguments({QStringLiteral("--language"), QStringLiteral("en")}));
    QList<HistoryKind> kinds;
    // Lines that ParseRecordLine rejects, such as the empty one after the last newline, are
    // skipped.
    for (const QByteArray& line : run.home.read("ResetHistory.jsonl").split('\n'))
        if (const std::optional<HistoryRecord> record = ParseRecordLine(line))
            kinds << record->kind;
    EXPECT_EQ(kinds, (QList<HistoryKind>{HistoryKind::Start, HistoryKind::End}));

    // The second run uses the same home, started once the first run has stopped.
    ASSERT_TRUE(
        run.start(GetParam(), arguments({QStringLiteral("--language"), QStringLiteral("en")})));
    ASSERT_TRUE(
        WaitUntil([&run] { return run.home.read("RunLog.txt").count("System startup!") == 2; },
                  std::chrono::milliseconds(20000)));
    ASSERT_TRUE(WaitUntil(
        [&run] { return run.home.read("RunLog.txt").contains("Previous run: ended cleanly"); },
        std::chrono::milliseconds(5000)))
        << run.home.read("RunLog.txt").toStdString();
    ASSERT_TRUE(run.stop());
    const QList<QByteArray> lines = run.home.read("RunLog.txt").split('\n');
    // The loop ends on the last start line, which belongs to the second run.
    qsizetype second = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains("System startup!"))
            second = i;
    ASSERT_LT(second + 1, lines.size());
    EXPECT_TRUE(lines[second + 1].contains("] : Previous run: ended cleanly at "))
        << "right after the first line: " << lines[second + 1].toStdString();
}

TEST_P(BothPrograms, HistoryPrintsTheTableAndExits) {
    TempHome home;
    HistoryRecord start;
    start.kind = HistoryKind::Start;
    // Set two hours back so all three records lie in the past, with the reset one hour after the
    // start.
    start.time = QDateTime::currentDateTimeUtc().addSecs(-7200);
    start.bootId = QStringLiteral("boot-1");
    start.uptimeSeconds = 30;
    HistoryRecord reset = start;
    reset.kind = HistoryKind::Reset;
    reset.time = start.time.addSecs(3600);
    // An uptime of 3630 s shows as 01:00:30, and the start's 30 s shows as 00:00:30, which are the
    // times the table checks below.
    reset.uptimeSeconds = 3630;
    reset.reason = {ResetAsk::Check, QStringLiteral("app-stopped"),
                    QStringLiteral("application stopped: Miner")};
    reset.board = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("3.0105")};
    HistoryRecord dry = reset;
    dry.reason = {ResetAsk::ResetNow, QStringLiteral("reset-now"),
                  QStringLiteral("the Reset now button")};
    // Only the third record is marked as a dry run.
    dry.dryRun = true;
    home.write(QStringLiteral("ResetHistory.jsonl"),
               RecordLine(start) + RecordLine(reset) + RecordLine(dry));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(env);
    // --home points straight at the temporary folder, without the harness or its environment.
    program.start(ServiceHarness::Program(GetParam()),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--history")});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Five lines: the file path, a header, and one line per record.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], home.file(QStringLiteral("ResetHistory.jsonl")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Local time ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("00:00:30        client started")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(
        QStringLiteral("01:00:30        reset (check, app-stopped): application stopped: Miner")))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("[dry run, not sent]")));
    // No config.inf means the program printed the table and left without setting up a run.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("config.inf"))))
        << "--history starts nothing";
}

// The two instances are named Service and Window.
INSTANTIATE_TEST_SUITE_P(Faces, BothPrograms, ::testing::Values("brindlecoved", "brindlecove"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "brindlecove" ? "Window" : "Service";
                         });

} // namespace
