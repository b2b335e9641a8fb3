#include "metrics/MetricsFileWriter.h"
#include "support/FullFolder.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace {

using Clock = MetricsFileWriter::Clock;

ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

IoWorker::Deadline Soon() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

struct MetricsFile : ::testing::Test {
    TempHome home;
    QString path = home.file(QStringLiteral("brindlecove.prom"));
    QStringList said;
    MetricsFileWriter writer{path, SharedLinuxFiles(),
                             [this](const QString& where, const QString& what) {
                                 said << where + QStringLiteral(": ") + what;
                             }};
    int rendered = 0;
    QByteArray text = "brindlecove_board_up 1\n";
    std::function<QByteArray()> render = [this] {
        ++rendered;
        return text;
    };
    Clock::time_point start = Clock::now();

    bool TickAt(std::chrono::seconds after, std::uint64_t changes) {
        const bool wrote = writer.Tick(changes, render, start + after);
        EXPECT_TRUE(writer.Wait(Soon()));
        return wrote;
    }
};

// A new file renamed over the old: a reader holding the old one keeps it whole, and no
// temporary file is left beside it.
TEST_F(MetricsFile, ReplacedWholeByRename) {
    ASSERT_TRUE(TickAt(std::chrono::seconds(0), 1));
    EXPECT_EQ(home.read(QStringLiteral("brindlecove.prom")), text);
    const ino_t first = Inode(path);
    text = "brindlecove_board_up 0\n";
    ASSERT_TRUE(TickAt(std::chrono::seconds(1), 2));
    EXPECT_EQ(home.read(QStringLiteral("brindlecove.prom")), text);
    EXPECT_NE(Inode(path), first) << "written in place";
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("brindlecove.prom")});
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
}

// On every change at once, else every 15 s; the text is made only for a write.
TEST_F(MetricsFile, OnChangeAndEveryFifteenSeconds) {
    EXPECT_TRUE(TickAt(std::chrono::seconds(0), 7)) << "the first tick writes";
    EXPECT_FALSE(TickAt(std::chrono::seconds(1), 7));
    EXPECT_FALSE(TickAt(std::chrono::seconds(14), 7));
    EXPECT_TRUE(TickAt(std::chrono::seconds(15), 7)) << "the interval";
    EXPECT_FALSE(TickAt(std::chrono::seconds(16), 7));
    EXPECT_TRUE(TickAt(std::chrono::seconds(17), 8)) << "a change";
    EXPECT_FALSE(TickAt(std::chrono::seconds(18), 8));
    EXPECT_EQ(rendered, 3);
}

// A folder that cannot be written is said once, in the system's words, not at every write; once
// a write has gone through again, a new failure is said again.
TEST_F(MetricsFile, FailureSaidOnceUntilAWriteSucceeds) {
    const QString folder = home.file(QStringLiteral("textfile"));
    MetricsFileWriter inMissing(folder + QStringLiteral("/brindlecove.prom"), SharedLinuxFiles(),
                                [this](const QString& where, const QString& what) {
                                    said << where + QStringLiteral(": ") + what;
                                });
    for (int second = 0; second < 60; second += 15) {
        inMissing.Tick(1, render, start + std::chrono::seconds(second));
        ASSERT_TRUE(inMissing.Wait(Soon()));
    }
    inMissing.Tick(1, render, start + std::chrono::seconds(60)); // passes the last one on
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(folder + QStringLiteral("/brindlecove.prom: ")))
        << said[0].toStdString();

    ASSERT_TRUE(QDir().mkpath(folder));
    inMissing.Tick(2, render, start + std::chrono::seconds(61));
    ASSERT_TRUE(inMissing.Wait(Soon()));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/brindlecove.prom")));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    inMissing.Tick(3, render, start + std::chrono::seconds(62));
    ASSERT_TRUE(inMissing.Wait(Soon()));
    EXPECT_EQ(said.size(), 2) << said.join(u'\n').toStdString();
}

// A full disk: the new text does not fit, so the file node_exporter reads keeps the last one
// whole, rather than an empty file taking its place; said once, in the system's words, and no
// new file is left beside it.
TEST_F(MetricsFile, AFullDiskKeepsTheLastFileAndIsSaidOnce) {
    const QString folder = home.file(QStringLiteral("textfile"));
    FullFolder full(folder);
    const QString inFull = folder + QStringLiteral("/brindlecove.prom");
    MetricsFileWriter writer(inFull, SharedLinuxFiles(),
                             [this](const QString& where, const QString& what) {
                                 said << where + QStringLiteral(": ") + what;
                             });
    ASSERT_TRUE(writer.Tick(1, render, start));
    ASSERT_TRUE(writer.Wait(Soon()));
    const QByteArray written = text;
    ASSERT_EQ(home.read(QStringLiteral("textfile/brindlecove.prom")), written);

    full.fill();
    text = "brindlecove_board_up 0\nbrindlecove_feeds_total 12345\n";
    for (int second = 1; second <= 4; ++second) {
        writer.Tick(static_cast<std::uint64_t>(second) + 1, render,
                    start + std::chrono::seconds(second));
        ASSERT_TRUE(writer.Wait(Soon()));
    }
    EXPECT_EQ(home.read(QStringLiteral("textfile/brindlecove.prom")), written);
    EXPECT_EQ(full.entries(), QStringList(QStringLiteral("brindlecove.prom")));
    EXPECT_EQ(said, QStringList(inFull + QStringLiteral(": ") + full.reason()));
}

struct NotAFileRow {
    const char* name;
    bool fifo; // else a folder
    const char* said;
};

void PrintTo(const NotAFileRow& row, std::ostream* os) {
    *os << row.name;
}

class MetricsFileNotAFile : public ::testing::TestWithParam<NotAFileRow> {};

// MetricsFile naming a FIFO or a folder is a mistake in the settings: the name is neither waited
// on nor replaced by a file, and the mistake is said once.
TEST_P(MetricsFileNotAFile, LeftAsItIsAndSaidOnce) {
    const NotAFileRow& row = GetParam();
    TempHome home;
    const QString path = home.file(QStringLiteral("brindlecove.prom"));
    if (row.fifo)
        ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else
        ASSERT_TRUE(QDir().mkpath(path));
    QStringList said;
    MetricsFileWriter writer(path, SharedLinuxFiles(),
                             [&said](const QString& where, const QString& what) {
                                 said << where + QStringLiteral(": ") + what;
                             });
    const Clock::time_point start = Clock::now();
    for (int second = 0; second < 3; ++second) {
        writer.Tick(
            static_cast<std::uint64_t>(second), [] { return QByteArray("x 1\n"); },
            start + std::chrono::seconds(second));
        ASSERT_TRUE(writer.Wait(Soon()));
    }
    const QFileInfo info(path);
    EXPECT_EQ(info.isDir(), !row.fifo);
    EXPECT_EQ(!info.isFile() && !info.isDir(), row.fifo) << "replaced by a file";
    EXPECT_EQ(said, QStringList(path + QStringLiteral(": not a regular file but a ") +
                                QString::fromUtf8(row.said) + QStringLiteral(", refused")));
}

INSTANTIATE_TEST_SUITE_P(Things, MetricsFileNotAFile,
                         ::testing::Values(NotAFileRow{"Fifo", true, "FIFO"},
                                           NotAFileRow{"Folder", false, "folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
