/*
 * Tests RunLog, which adds a timestamped CRLF line to a file and the bare message to a text box
 * for each WriteLog call. A fixed clock keeps every timestamp the same. state.LogStarted decides
 * whether a run's first line gets an empty line before it, and state.Language picks the wording of
 * error messages, with 0 giving English and 1 Chinese. The tests cover the file and box size
 * limits and Clear. They also check that failures are said in the box only once, whether the file
 * is written in the caller or on an IoWorker whose problems Poll brings back.
 */
#include "core/RunLog.h"
#include "support/FullFolder.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

namespace {

// Every line written by the fixture's log is therefore stamped "[2024-03-05 08:15:02]".
const QDateTime kNoon(QDate(2024, 3, 5), QTime(8, 15, 2));

struct RunLogFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    // Members are built in declaration order, so home, state and box already exist when the log
    // takes them.
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles(), [] { return kNoon; }};

    // Language 1 gives the Chinese messages that later tests search for, such as 无法写入运行日志.
    RunLogFixture() { state.Language = 1; }
};

TEST_F(RunLogFixture, OnlyTheFirstLineOfARunIsPrecededByAnEmptyLine) {
    // LogStarted starts at zero, so this first line gets a CRLF before it, and the second line
    // does not.
    log.WriteLog(QStringLiteral("系统开机!"));
    log.WriteLog(QStringLiteral("second"));
    EXPECT_EQ(home.read("RunLog.txt"), QByteArray("\r\n[2024-03-05 08:15:02] : 系统开机!\r\n"
                                                  "[2024-03-05 08:15:02] : second\r\n"));
    EXPECT_EQ(box.text(), QStringLiteral("系统开机!\r\nsecond\r\n"));
}

struct FileLimitCase {
    const char* name;
    qint64 sizeBefore;
    bool survives;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const FileLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class RunLogFileLimit : public RunLogFixture,
                        public ::testing::WithParamInterface<FileLimitCase> {};

TEST_P(RunLogFileLimit, FileIsStartedAgainOnlyWhenLongerThanTheLimitBeforeTheWrite) {
    // Marks the run as already started so that no empty line gets in the way of the size
    // arithmetic.
    state.LogStarted = 1;
    home.write("RunLog.txt", QByteArray(GetParam().sizeBefore, 'x'));
    const QByteArray line("[2024-03-05 08:15:02] : line\r\n");
    const QByteArray next("[2024-03-05 08:15:02] : next\r\n");
    log.WriteLog(QStringLiteral("line"));
    if (GetParam().survives) {
        // The limit is checked against the size before the write, so 65500 bytes plus the 30-byte
        // line gives 65530, and the next write starts the file again.
        EXPECT_EQ(home.read("RunLog.txt"), QByteArray(GetParam().sizeBefore, 'x') + line);
        // Now over the limit: the next line starts the file again.
        log.WriteLog(QStringLiteral("next"));
        EXPECT_EQ(home.read("RunLog.txt"), next);
    } else {
        // The line that filled the file opens the new one, without a run's empty line.
        EXPECT_EQ(home.read("RunLog.txt"), line);
        log.WriteLog(QStringLiteral("next"));
        EXPECT_EQ(home.read("RunLog.txt"), line + next);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunLogFileLimit,
                         ::testing::Values(FileLimitCase{"exactly65500", 65500, true},
                                           FileLimitCase{"over65501", 65501, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoxLimitCase {
    const char* name;
    int lengthAfterAppend;
    bool kept;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const BoxLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class RunLogBoxLimit : public RunLogFixture, public ::testing::WithParamInterface<BoxLimitCase> {};

TEST_P(RunLogBoxLimit, BoxIsEmptiedPastTheLimitNewestMessageIncluded) {
    // "m\r\n" is three characters.
    box.setText(QString(GetParam().lengthAfterAppend - 3, 'x'));
    log.WriteLog(QStringLiteral("m"));
    EXPECT_EQ(box.text().isEmpty(), !GetParam().kept);
    if (GetParam().kept) {
        EXPECT_EQ(box.text().size(), GetParam().lengthAfterAppend);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, RunLogBoxLimit,
                         ::testing::Values(BoxLimitCase{"exactly10240", 10240, true},
                                           BoxLimitCase{"over10241", 10241, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLogFixture, ClearEmptiesOnlyTheBox) {
    log.WriteLog(QStringLiteral("a"));
    // Clear empties only the box; the file still holds both the "a" and the "b" lines.
    log.Clear();
    log.WriteLog(QStringLiteral("b"));
    EXPECT_EQ(box.text(), QStringLiteral("b\r\n"));
    EXPECT_TRUE(home.read("RunLog.txt").endsWith("] : b\r\n"));
}

// The file written in the caller, or on the writes' own thread: a problem the thread meets
// reaches the box all the same, once.
struct WriterCase {
    const char* name;
    // True passes the IoWorker so file writes happen on its thread; false passes nullptr so the
    // caller writes.
    bool worker;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class RunLogFolder : public ::testing::TestWithParam<WriterCase> {};

TEST_P(RunLogFolder, UnwritableFolderIsSaidOnceInTheBoxAndTheLogGoesOn) {
    MonitorState state;
    state.Language = 0;
    MemoryLogBox box;
    IoWorker io;
    RunLog log(
        state, box, QStringLiteral("/nonexistent-folder/RunLog.txt"), SharedLinuxFiles(),
        [] { return kNoon; }, GetParam().worker ? &io : nullptr);
    log.WriteLog(QStringLiteral("one"));
    log.WriteLog(QStringLiteral("two"));
    // In the caller case the worker never received a job, and Drain must still return true.
    ASSERT_TRUE(io.Drain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    // Brings a problem met on the worker's thread into the box; the test calls it in both cases so
    // they can be compared.
    log.Poll();
    // Two failed writes give one message, in English because Language is 0.
    EXPECT_EQ(box.text().count(QStringLiteral("Cannot write the run log")), 1);
    EXPECT_TRUE(box.text().contains(QStringLiteral("two\r\n")));
}

INSTANTIATE_TEST_SUITE_P(, RunLogFolder,
                         ::testing::Values(WriterCase{"InTheCaller", false},
                                           WriterCase{"OnTheWorker", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLogFixture, AResetLineThatTakesTheFullFileWithItSyncsWithoutAFalseError) {
    state.LogStarted = 1;
    // The line before the reset pushed the file past its limit.
    home.write("RunLog.txt", QByteArray(RunLog::kMaxFileBytes + 1, 'x'));
    log.WriteLog(QStringLiteral("系统重启..."));
    // The file was just started again with the reset line, so syncing must not report a failure.
    log.SyncToDisk();
    EXPECT_FALSE(box.text().contains(QStringLiteral("无法写入运行日志")));

    // Nothing was said, so a real failure later is still reported.
    ASSERT_TRUE(QFile::remove(home.file("RunLog.txt")));
    // A symlink to /dev/full makes the next write fail for real, and because nothing was said
    // before, that failure is reported.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), home.file("RunLog.txt")));
    log.WriteLog(QStringLiteral("after"));
    EXPECT_EQ(box.text().count(QStringLiteral("无法写入运行日志")), 1);
}

TEST_F(RunLogFixture, AResetLineThatFillsTheFileIsKeptInTheNewOneAndSynced) {
    state.LogStarted = 1;
    home.write("RunLog.txt", QByteArray(RunLog::kMaxFileBytes + 1, 'x'));
    log.WriteLog(QStringLiteral("系统重启..."));
    EXPECT_TRUE(log.SyncToDisk());
    EXPECT_EQ(home.read("RunLog.txt"), QByteArray("[2024-03-05 08:15:02] : 系统重启...\r\n"));
    EXPECT_FALSE(box.text().contains(QStringLiteral("无法写入运行日志")));
}

TEST(RunLogFullDevice, LinesLostOnAFullDeviceAreSaidOnceInPlainWords) {
    TempHome home;
    FullFolder disk(home.file(QStringLiteral("disk")));
    MonitorState state;
    state.Language = 0;
    MemoryLogBox box;
    RunLog log(state, box, home.file(QStringLiteral("disk/RunLog.txt")), SharedLinuxFiles());
    // The folder is filled only after the log is built, so the failure comes from the writes and
    // not from the setup.
    disk.fill();
    log.WriteLog(QStringLiteral("one"));
    log.WriteLog(QStringLiteral("two"));
    log.SyncToDisk();
    EXPECT_EQ(box.text().count(QStringLiteral("Cannot write the run log")), 1);
    // The device's own reason text must appear in the message.
    EXPECT_TRUE(box.text().contains(disk.reason())) << box.text().toStdString();
    EXPECT_TRUE(box.text().endsWith(QStringLiteral("two\r\n")));
}

// No regular file under the name: a FIFO (an open for writing waits for a reader), /dev/zero or
// /dev/full (a device, never the log). Refused at once, said once, and the lines still reach
// the box.
class RunLogOnNoFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RunLogOnNoFile, IsRefusedAtOnceAndSaidOnce) {
    TempHome home;
    const QString path = home.file(QStringLiteral("RunLog.txt"));
    const QByteArray target = GetParam();
    // A FIFO is made in place, while the device cases are symlinks to the named path.
    if (target == "fifo")
        ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(QString::fromLatin1(target), path));
    MonitorState state;
    state.Language = 0;
    MemoryLogBox box;
    RunLog log(state, box, path, SharedLinuxFiles());
    log.WriteLog(QStringLiteral("one"));
    log.WriteLog(QStringLiteral("two"));
    log.SyncToDisk();
    EXPECT_EQ(box.text().count(QStringLiteral("Cannot write the run log")), 1)
        << box.text().toStdString();
    EXPECT_TRUE(box.text().contains(QStringLiteral(": not a regular file")))
        << box.text().toStdString();
    EXPECT_TRUE(box.text().endsWith(QStringLiteral("two\r\n")));
    // The log must not replace the name, so the symlinks stay symlinks and the FIFO stays a
    // non-link.
    EXPECT_EQ(QFileInfo(path).isSymLink(), target != "fifo") << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Names, RunLogOnNoFile, ::testing::Values("fifo", "/dev/zero", "/dev/full"),
                         [](const auto& info) {
                             // "fifo" starts with 'f', and character 5 of "/dev/zero" is 'z',
                             // which sets the two device paths apart.
                             return std::string(info.param[0] == 'f'   ? "Fifo"
                                                : info.param[5] == 'z' ? "DevZero"
                                                                       : "DevFull");
                         });

} // namespace
