#include "history/ResetHistory.h"
#include "HistoryFixtures.h"
#include "history/HistoryRecorder.h"
#include "platform/linux/ProcBootInfo.h"
#include "support/LinuxFiles.h"
#include "support/LogLines.h"

#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The history's lines are the same in either language.
constexpr std::uint8_t kEnglish = 0;

QList<HistoryRecord> ReadAll(const ResetHistory& history) {
    QList<HistoryRecord> records;
    QString error;
    EXPECT_TRUE(history.Read(&records, &error)) << error.toStdString();
    return records;
}

void ExpectSame(const HistoryRecord& a, const HistoryRecord& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.bootId, b.bootId);
    EXPECT_EQ(a.uptimeSeconds, b.uptimeSeconds);
    EXPECT_EQ(a.reason.asked, b.reason.asked);
    EXPECT_EQ(a.reason.code, b.reason.code);
    EXPECT_EQ(a.reason.words, b.reason.words);
    EXPECT_EQ(a.reason.cards, b.reason.cards);
    EXPECT_EQ(a.board.link, b.board.link);
    EXPECT_EQ(a.board.version, b.board.version);
    EXPECT_EQ(a.dryRun, b.dryRun);
    EXPECT_EQ(a.heldBack, b.heldBack);
    EXPECT_EQ(a.graceful, b.graceful);
    EXPECT_EQ(a.check, b.check);
    EXPECT_EQ(a.how, b.how);
}

TEST(HistoryRecordLine, EveryKindAndAskRoundTrips) {
    QList<HistoryRecord> records{Rec(HistoryKind::Start, "2026-12-01T08:00:00Z"),
                                 Rec(HistoryKind::Heartbeat, "2026-12-01T08:10:00Z"),
                                 Rec(HistoryKind::End, "2026-12-01T09:00:00Z", kBootB, -1)};
    for (ResetAsk asked :
         {ResetAsk::Check, ResetAsk::Schedule, ResetAsk::ResetNow, ResetAsk::TestButton})
        records << Graceful(HeldBack(DryRun(Reset("2026-12-01T08:30:00Z", asked, kBootA,
                                                  "窗口 \"矿机\" 无响应, line\nbreak"))))
                << Reset("2026-12-01T08:31:00Z", asked);
    records << MinerRestarted("2026-12-01T08:40:00Z")
            << DryRun(MinerRestarted("2026-12-01T08:41:00Z", "/opt/rig/restart \"xmrig\""));
    for (const HistoryRecord& record : records) {
        const QByteArray line = RecordLine(record);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << "a record is one line: " << line.toStdString();
        const std::optional<HistoryRecord> back = ParseRecordLine(line);
        ASSERT_TRUE(back.has_value()) << line.toStdString();
        ExpectSame(*back, record);
    }
}

// The lost cards' addresses are an added field: a line without it, as older runs wrote it, reads
// as no cards, and a record without cards writes no such field.
TEST(HistoryRecordLine, LostCardsAreAnOptionalField) {
    HistoryRecord lost = Reset("2026-12-01T08:30:00Z", ResetAsk::Check);
    lost.reason.cards = {QStringLiteral("0000:03:00.0"), QStringLiteral("0000:0a:00.0")};
    const QByteArray line = RecordLine(lost);
    EXPECT_TRUE(line.contains("\"cards\":[\"0000:03:00.0\",\"0000:0a:00.0\"]"))
        << line.toStdString();
    ExpectSame(ParseRecordLine(line).value(), lost);

    EXPECT_FALSE(RecordLine(Reset("2026-12-01T08:31:00Z", ResetAsk::Check)).contains("cards"));
    const std::optional<HistoryRecord> older =
        ParseRecordLine("{\"kind\":\"reset\",\"time\":\"2026-12-01T08:00:00Z\",\"asked\":\"check\","
                        "\"reason\":\"card-lost\",\"words\":\"a video card was lost, 2 left\"}");
    ASSERT_TRUE(older.has_value());
    EXPECT_TRUE(older->reason.cards.isEmpty());
    EXPECT_EQ(older->reason.code, QStringLiteral("card-lost"));
}

// A miner restart is a kind of its own: an older reader, which knows only its four kinds, passes
// over the line (as this one does an unknown kind) rather than take it for a reset.
TEST(HistoryRecordLine, AMinerRestartIsAKindOfItsOwn) {
    const QByteArray line = RecordLine(MinerRestarted("2026-12-01T08:40:00Z"));
    EXPECT_TRUE(line.contains("\"kind\":\"miner-restart\"")) << line.toStdString();
    EXPECT_TRUE(line.contains("\"check\":\"hashrate\"")) << line.toStdString();
    EXPECT_TRUE(line.contains("\"how\":\"xmrig.service\"")) << line.toStdString();
    EXPECT_FALSE(line.contains("\"asked\"")) << "no reset's fields: " << line.toStdString();
    EXPECT_FALSE(
        ParseRecordLine(RecordLine(MinerRestarted("2026-12-01T08:40:00Z"))).value().isSentReset());
}

TEST(HistoryRecordLine, TimeIsUtcIso8601) {
    HistoryRecord record = Rec(HistoryKind::Start, "2026-12-01T08:00:00Z");
    record.time = record.time.toOffsetFromUtc(8 * 3600);
    EXPECT_TRUE(RecordLine(record).contains("\"time\":\"2026-12-01T08:00:00Z\""))
        << RecordLine(record).toStdString();
}

TEST(HistoryRecordLine, WhatIsNoRecordIsPassedOver) {
    for (const char* line :
         {"", "{", "[]", "{\"kind\":\"reset\",\"time\":\"2026-12-01T08:00:00Z\"}",
          "{\"kind\":\"nap\",\"time\":\"2026-12-01T08:00:00Z\"}", "{\"kind\":\"start\"}",
          "{\"kind\":\"start\",\"time\":\"yesterday\"}"})
        EXPECT_FALSE(ParseRecordLine(line).has_value()) << line;
}

class ResetHistoryFile : public ::testing::Test {
protected:
    TempHome folder_;
    ResetHistory history_{folder_.path(), LinuxFiles()};
};

TEST_F(ResetHistoryFile, AppendsBesideTheRunLogInOrder) {
    EXPECT_TRUE(ReadAll(history_).isEmpty()) << "a missing file is an empty history";
    QString error;
    ASSERT_TRUE(history_.Append(Rec(HistoryKind::Start, "2026-12-01T08:00:00Z"), &error))
        << error.toStdString();
    ASSERT_TRUE(history_.Append(Reset("2026-12-01T08:01:00Z", ResetAsk::Check), &error));
    EXPECT_EQ(history_.filePath(), folder_.file(QStringLiteral("ResetHistory.jsonl")));
    const QList<HistoryRecord> records = ReadAll(history_);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].kind, HistoryKind::Start);
    ExpectSame(records[1], Reset("2026-12-01T08:01:00Z", ResetAsk::Check));
}

TEST_F(ResetHistoryFile, ALineTornByAPowerCutIsPassedOverAndTheNextRecordStartsItsOwnLine) {
    QString error;
    ASSERT_TRUE(history_.Append(Rec(HistoryKind::Start, "2026-12-01T08:00:00Z"), &error));
    // The power went while a heartbeat was half written.
    QFile file(history_.filePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"kind\":\"heartbeat\",\"ti");
    file.close();
    ResetHistory reopened(folder_.path(), LinuxFiles());
    ASSERT_TRUE(reopened.Append(Rec(HistoryKind::Start, "2026-12-01T09:00:00Z", kBootB), &error));
    const QList<HistoryRecord> records = ReadAll(reopened);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].bootId, kBootB);
}

TEST_F(ResetHistoryFile, KeepsTheLast1000RecordsAndLeavesNoTemporaryFile) {
    QString error;
    const QDateTime start = Utc("2026-01-01T00:00:00Z");
    for (int i = 0; i < 1003; ++i) {
        HistoryRecord record = Rec(HistoryKind::Heartbeat, "2026-01-01T00:00:00Z");
        record.time = start.addSecs(i);
        record.uptimeSeconds = i;
        ASSERT_TRUE(history_.Append(record, &error)) << i << ": " << error.toStdString();
    }
    QList<HistoryRecord> records = ReadAll(history_);
    ASSERT_EQ(records.size(), 1000);
    EXPECT_EQ(records.first().uptimeSeconds, 3);
    EXPECT_EQ(records.last().uptimeSeconds, 1002);
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("ResetHistory.jsonl")});
    // A second writer (the next run) counts the file it finds.
    ResetHistory next(folder_.path(), LinuxFiles());
    ASSERT_TRUE(next.Append(Rec(HistoryKind::Start, "2026-02-01T00:00:00Z", kBootB), &error));
    records = ReadAll(next);
    ASSERT_EQ(records.size(), 1000);
    EXPECT_EQ(records.first().uptimeSeconds, 4);
    EXPECT_EQ(records.last().bootId, kBootB);
}

TEST_F(ResetHistoryFile, AFolderThatIsNotThereIsSaidNotThrown) {
    ResetHistory nowhere(folder_.file(QStringLiteral("gone/away")), LinuxFiles());
    QString error;
    bool written = true;
    EXPECT_FALSE(nowhere.Append(Rec(HistoryKind::Start, "2026-12-01T08:00:00Z"), &error, &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(error, nowhere.filePath() +
                         QStringLiteral(": the record could not be written: No such file or "
                                        "directory"));
}

TEST_F(ResetHistoryFile, AnUnreadableHistoryIsSaid) {
    // A folder where the file should be: no permission trick that root would pass.
    QDir().mkpath(history_.filePath());
    QList<HistoryRecord> records;
    QString error;
    EXPECT_FALSE(history_.Read(&records, &error));
    EXPECT_TRUE(error.startsWith(history_.filePath() + QStringLiteral(": ")))
        << error.toStdString();
}

// A history grown far past its bound (by hand, or by a program gone wrong): only its end is read,
// the last 1000 records come back, and the next record cuts the file to them; what the process
// ever held stays far below the file's size.
TEST_F(ResetHistoryFile, AHugeHistoryIsReadFromItsEndWithinItsBound) {
    constexpr qint64 kHuge = qint64{200} * 1024 * 1024;
    QFile file(history_.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kHuge)); // sparse: made at once, read as zeros
    ASSERT_TRUE(file.seek(kHuge));
    const QDateTime start = Utc("2026-01-01T00:00:00Z");
    for (int i = 0; i < 1500; ++i) {
        HistoryRecord record = Rec(HistoryKind::Heartbeat, "2026-01-01T00:00:00Z");
        record.time = start.addSecs(i);
        record.uptimeSeconds = i;
        ASSERT_GT(file.write(RecordLine(record)), 0);
    }
    file.close();
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);

    QList<HistoryRecord> records = ReadAll(history_);
    ASSERT_EQ(records.size(), 1000);
    EXPECT_EQ(records.first().uptimeSeconds, 500);
    EXPECT_EQ(records.last().uptimeSeconds, 1499);
    QString error;
    ASSERT_TRUE(history_.Append(Rec(HistoryKind::Start, "2026-02-01T00:00:00Z", kBootB), &error))
        << error.toStdString();
    EXPECT_LT(QFileInfo(history_.filePath()).size(), ResetHistory::kMaxReadBytes);
    records = ReadAll(history_);
    ASSERT_EQ(records.size(), 1000);
    EXPECT_EQ(records.first().uptimeSeconds, 501);
    EXPECT_EQ(records.last().bootId, kBootB);

    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in KB: reading the whole file would have added its 200 MB to the peak.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

// A FIFO (an open or read of it waits for a writer) or a device (/dev/zero never ends) under the
// history's name: refused at once, said, and never waited on.
class HostileHistory : public ResetHistoryFile,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileHistory, IsRefusedWithoutWaiting) {
    if (QByteArray(GetParam()) == "fifo")
        ASSERT_EQ(::mkfifo(history_.filePath().toLocal8Bit().constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), history_.filePath()));
    QList<HistoryRecord> records;
    QString error;
    EXPECT_FALSE(history_.Read(&records, &error));
    EXPECT_TRUE(records.isEmpty());
    EXPECT_TRUE(error.startsWith(history_.filePath() + QStringLiteral(": not a regular file")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("refused"))) << error.toStdString();
    bool written = true;
    EXPECT_FALSE(
        history_.Append(Rec(HistoryKind::Start, "2026-12-01T08:00:00Z"), &error, &written));
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, HostileHistory, ::testing::Values("fifo", "devZero"));

// The recorder stamps records from the clock and /proc, and writes a heartbeat at most every ten
// minutes.
class HistoryRecorderTest : public ::testing::Test {
protected:
    HistoryRecorder& Recorder() {
        if (!recorder_)
            recorder_ = std::make_unique<HistoryRecorder>(
                history_, boot_, [this] { return now_; }, LinesInto(log_, kEnglish));
        return *recorder_;
    }

    TempHome folder_;
    ProcTree proc_;
    platform::ProcBootInfo boot_{proc_.root()};
    ResetHistory history_{folder_.path(), LinuxFiles()};
    QDateTime now_ = Utc("2026-12-01T08:00:00Z");
    QStringList log_;
    std::unique_ptr<HistoryRecorder> recorder_;
};

TEST_F(HistoryRecorderTest, StampsTimeBootIdAndUptime) {
    proc_.Boot(kBootA, 4321);
    ASSERT_TRUE(Recorder().RecordStart());
    now_ = now_.addSecs(90);
    proc_.Uptime(4411);
    ASSERT_TRUE(Recorder().RecordReset(
        {ResetAsk::Schedule, QStringLiteral("timed-restart"), QStringLiteral("every 7 days")},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("2.0")}, false, false, false));
    const QList<HistoryRecord> records = ReadAll(history_);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].kind, HistoryKind::Start);
    EXPECT_EQ(records[0].bootId, kBootA);
    EXPECT_EQ(records[0].uptimeSeconds, 4321);
    EXPECT_EQ(records[1].time, Utc("2026-12-01T08:01:30Z"));
    EXPECT_EQ(records[1].uptimeSeconds, 4411);
    EXPECT_EQ(records[1].board.link, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(records[1].reason.asked, ResetAsk::Schedule);
    EXPECT_TRUE(log_.isEmpty()) << log_.join(u'\n').toStdString();
}

TEST_F(HistoryRecorderTest, AHeartbeatAtMostEveryTenMinutes) {
    Recorder().RecordStart();
    for (int second = 1; second <= 25 * 60; ++second) {
        now_ = now_.addSecs(1);
        Recorder().Tick();
    }
    QList<QDateTime> beats;
    for (const HistoryRecord& record : ReadAll(history_))
        if (record.kind == HistoryKind::Heartbeat)
            beats << record.time;
    EXPECT_EQ(beats, (QList<QDateTime>{Utc("2026-12-01T08:10:00Z"), Utc("2026-12-01T08:20:00Z")}));
}

// The clock moved under a running program: set back, the heartbeats go on (no waiting for the old
// time to come again); set forward, they keep their ten minutes of ticks.
TEST_F(HistoryRecorderTest, AClockSetBackOrForwardKeepsTheHeartbeatsGoing) {
    struct Case {
        const char* name;
        qint64 jumpSeconds;
    };
    for (const Case& c : {Case{"back an hour", -3600}, Case{"forward a day", 86400}}) {
        SCOPED_TRACE(c.name);
        HistoryRecorder recorder(
            history_, boot_, [this] { return now_; }, LinesInto(log_, kEnglish));
        recorder.RecordStart();
        const qsizetype before = recorder.records().size();
        now_ = now_.addSecs(c.jumpSeconds);
        int firstBeat = 0;
        for (int second = 1; second <= 1300; ++second) {
            now_ = now_.addSecs(1);
            recorder.Tick();
            if (firstBeat == 0 && recorder.records().size() > before)
                firstBeat = second;
        }
        const qsizetype beats = recorder.records().size() - before;
        EXPECT_GT(firstBeat, 0);
        EXPECT_LE(firstBeat, 600);
        EXPECT_EQ(beats, 2);
    }
}

TEST_F(HistoryRecorderTest, KnowsTheEarlierRunsAndThisOnesRecords) {
    QString error;
    ASSERT_TRUE(history_.Append(Reset("2026-11-30T08:00:00Z", ResetAsk::Check), &error));
    EXPECT_EQ(Recorder().records().size(), 1);
    Recorder().RecordStart();
    Recorder().RecordEnd();
    ASSERT_EQ(Recorder().records().size(), 3);
    EXPECT_EQ(Recorder().records().last().kind, HistoryKind::End);
}

TEST_F(HistoryRecorderTest, AFailingDiskAndAMissingProcAreSaidOnceEach) {
    ResetHistory nowhere(folder_.file(QStringLiteral("gone")), LinuxFiles());
    platform::ProcBootInfo noProc(folder_.file(QStringLiteral("no-proc")));
    HistoryRecorder recorder(
        nowhere, noProc, [this] { return now_; }, LinesInto(log_, kEnglish));
    EXPECT_FALSE(recorder.RecordStart());
    EXPECT_FALSE(recorder.RecordEnd());
    ASSERT_EQ(log_.size(), 3) << log_.join(u'\n').toStdString();
    EXPECT_TRUE(log_[0].startsWith(QStringLiteral("Reset history: no boot id: ")));
    EXPECT_TRUE(log_[1].startsWith(QStringLiteral("Reset history: no uptime: ")));
    EXPECT_TRUE(log_[2].startsWith(QStringLiteral("Reset history: ") + nowhere.filePath()));
    // Still counted for the budget though the disk refused it.
    EXPECT_EQ(recorder.records().size(), 2);
}

// A cut killed before its rename leaves the new file beside the history: the next run removes it,
// and only what a cut makes (a regular file named by the pattern).
TEST_F(HistoryRecorderTest, LeftoversOfAKilledCutAreRemovedAtStart) {
    const QString leftover = history_.filePath() + QStringLiteral(".aB3xY9");
    const QString linked = history_.filePath() + QStringLiteral(".Link01");
    const QString notes = history_.filePath() + QStringLiteral(".notes");
    QFile(leftover).open(QIODevice::WriteOnly);
    QFile(notes).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(notes, linked));
    Recorder();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(notes));
    EXPECT_TRUE(log_.isEmpty()) << log_.join(u'\n').toStdString();
}

} // namespace
