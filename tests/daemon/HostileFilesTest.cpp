#include "ServiceHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList Arguments(const char* program) {
    QStringList arguments{QStringLiteral("--language"), QStringLiteral("en")};
    if (QByteArray(program) == "brindlecove")
        arguments << QStringLiteral("--no-webview");
    return arguments;
}

// Milliseconds from the start of `run` to its first feed; -1 when none came.
qint64 FirstFeedMs(ServiceHarness& run, const char* program) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!run.start(program, Arguments(program)) || !run.firstFeed(20000))
        return -1;
    return sinceStart.elapsed();
}

// The same program's start on ordinary files, on this machine as loaded as it is now: what a
// start may take besides the file in question. Measured once per program.
qint64 OrdinaryFirstFeedMs(const char* program) {
    static QHash<QByteArray, qint64> measured;
    if (!measured.contains(program)) {
        ServiceHarness run;
        measured.insert(program, FirstFeedMs(run, program));
        run.stop();
    }
    return measured.value(program);
}

// What a file in the way may add to the first feed.
constexpr qint64 kMostAddedMs = 2000;

// --- A FIFO or /dev/zero under one of the program's file names ---------------------------------

enum class Thing { Fifo, DevZero };

struct HostileCase {
    const char* name;
    const char* program;
    const char* file; // in the program's folder, or below XDG_CONFIG_HOME with "xdg/"
    Thing thing;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// The run must not wait on such a name (a FIFO holds an open or a read until a writer comes;
// /dev/zero never ends): the board is fed as always, the refusal is said and not repeated, and
// SIGTERM ends the program.
class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, TheBoardIsFedAndSigtermEndsTheProgram) {
    const HostileCase& c = GetParam();
    ServiceHarness run;
    const QString relative = QString::fromLatin1(c.file);
    const QString path = relative.startsWith(QLatin1String("xdg/")) ? run.xdg.file(relative.mid(4))
                                                                    : run.home.file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (c.thing == Thing::Fifo)
        ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    const qint64 ordinary = OrdinaryFirstFeedMs(c.program);
    ASSERT_GT(ordinary, 0) << "no feed on ordinary files";

    const qint64 firstFeed = FirstFeedMs(run, c.program);
    ASSERT_GT(firstFeed, 0) << "no feed; standard error:\n" << run.errors.toStdString();
    EXPECT_LT(firstFeed, ordinary + kMostAddedMs)
        << "the first feed waited on the file (" << ordinary << " ms on ordinary files)";
    run.collect(1500);
    ASSERT_TRUE(run.stop()) << "SIGTERM did not end it";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    // Still what it was: never replaced, never filled.
    EXPECT_EQ(QFileInfo(path).isSymLink(), c.thing == Thing::DevZero);

    // Said: on standard error for the service, in the run log for the window.
    const QByteArray said = QByteArray(c.program) == "brindlecoved"
                                ? run.errors
                                : run.home.read(QStringLiteral("RunLog.txt"));
    QList<QByteArray> refusals;
    for (const QByteArray& line : said.split('\n'))
        if (line.contains("not a regular file"))
            refusals << line;
    ASSERT_FALSE(refusals.isEmpty()) << said.toStdString();
    for (const QByteArray& line : refusals)
        EXPECT_EQ(refusals.count(line), 1) << "said again: " << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    ::testing::Values(HostileCase{"ConfigFifo", "brindlecoved", "config.inf", Thing::Fifo},
                      HostileCase{"ConfigDevZero", "brindlecoved", "config.inf", Thing::DevZero},
                      HostileCase{"RunLogFifo", "brindlecoved", "RunLog.txt", Thing::Fifo},
                      HostileCase{"RunLogDevZero", "brindlecoved", "RunLog.txt", Thing::DevZero},
                      HostileCase{"HistoryFifo", "brindlecoved", "ResetHistory.jsonl", Thing::Fifo},
                      HostileCase{"HistoryDevZero", "brindlecoved", "ResetHistory.jsonl",
                                  Thing::DevZero},
                      HostileCase{"AutostartFifo", "brindlecove",
                                  "xdg/autostart/brindlecove.desktop", Thing::Fifo},
                      HostileCase{"AutostartDevZero", "brindlecove",
                                  "xdg/autostart/brindlecove.desktop", Thing::DevZero}),
    [](const auto& info) { return std::string(info.param.name); });

// --- PidFile naming a FIFO ----------------------------------------------------------------------

// The process check reads PidFile at second 55 of the minute. A FIFO there would hold the core in
// its open() until a writer came: the feed, gated by the core, would stop and the board reset the
// PC, with nothing said and SIGTERM unanswered. It is a mistake in the settings instead, said once.
TEST(PidFileFifo, TheBoardIsFedPastSecond55AndTheMistakeIsSaidOnce) {
    ServiceHarness run;
    const QString fifo = run.home.file(QStringLiteral("miner.pid"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--language"), QStringLiteral("en"),
                                           QStringLiteral("--pid-file"), fifo}))
        << run.process.errorString().toStdString();
    ASSERT_TRUE(run.link()) << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    // Second 55 comes within a minute, whenever the run's minute began; then a while of the feed.
    const QByteArray said = "PidFile " + fifo.toUtf8() + ": not a regular file but a FIFO";
    EXPECT_TRUE(
        WaitUntil([&] { return run.home.read(QStringLiteral("RunLog.txt")).contains(said); },
                  std::chrono::seconds(70)))
        << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    constexpr int kWindowMs = 12000;
    const std::vector<qint64> arrived = run.board.arrivalTimes(kWindowMs);
    qint64 longest = arrived.empty() ? kWindowMs : arrived.front();
    for (std::size_t i = 1; i < arrived.size(); ++i)
        longest = std::max(longest, arrived[i] - arrived[i - 1]);
    if (!arrived.empty())
        longest = std::max(longest, kWindowMs - arrived.back());
    // The board's shortest timeout: a gap as long resets a PC.
    EXPECT_LT(longest, 10000) << "the feed stopped for " << longest << " ms";
    ASSERT_TRUE(run.stop()) << "SIGTERM did not end it";
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << "the FIFO was replaced";
    EXPECT_EQ(run.errors.count(said), 1) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(".exe is stopped")) << run.errors.toStdString();
}

// --- A history far past its bound ----------------------------------------------------------------

// 200 MB of history (sparse, so made at once) with its records at the end: the first feed does
// not wait on it, and the next record leaves the file at its bound.
TEST(LongHistory, TheFirstFeedDoesNotWaitOnItAndTheFileIsCut) {
    ServiceHarness run;
    constexpr qint64 kHuge = qint64{200} * 1024 * 1024;
    const QString path = run.home.file(QStringLiteral("ResetHistory.jsonl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kHuge));
    ASSERT_TRUE(file.seek(kHuge));
    file.write(
        "\n{\"kind\":\"end\",\"time\":\"2026-12-01T08:00:00Z\",\"bootId\":\"b\",\"uptime\":9}\n");
    file.close();

    const qint64 ordinary = OrdinaryFirstFeedMs("brindlecoved");
    ASSERT_GT(ordinary, 0) << "no feed on ordinary files";
    const qint64 firstFeed = FirstFeedMs(run, "brindlecoved");
    ASSERT_GT(firstFeed, 0) << run.errors.toStdString();
    EXPECT_LT(firstFeed, ordinary + kMostAddedMs)
        << "the first feed waited on the history (" << ordinary << " ms without it)";
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_LT(QFileInfo(path).size(), 1024 * 1024);
    EXPECT_TRUE(run.errors.contains("Previous run: ")) << run.errors.toStdString();
}

// --- Started with standard input, output and error closed ----------------------------------------

// The first descriptors the program opens would take 0 to 2, and what it writes to standard error
// would land in them (its own reload pipe, which then reloads without end).
TEST(ClosedStandardDescriptors, TheServiceFeedsAndReloadsNothing) {
    ServiceHarness run;
    ASSERT_TRUE(
        run.start("/bin/sh", {QStringLiteral("-c"), QStringLiteral("exec \"$0\" <&- >&- 2>&-"),
                              ServiceHarness::Program("brindlecoved")}));
    ASSERT_TRUE(run.link()) << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    const QByteArray feeds = run.collect(2500);
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_GE(feeds.size(), 1);
    const QByteArray log = run.home.read(QStringLiteral("RunLog.txt"));
    EXPECT_FALSE(log.contains("重新读取设置文件")) << log.toStdString();
    EXPECT_LT(log.size(), 4096) << "the run log filled up";
}

} // namespace
