/*
 * Tests how ConfigFile saves and loads config.inf. They cover the order of file calls in a save,
 * failures on a full disk, a save handed to a separate writer, the default save at first start,
 * removal of leftover files at start-up, links, names that are not regular files, round trips of
 * text values and read-only folders. SaveFixture gives each test a temporary home, a MonitorState
 * with SettingsControls bound to it, and lists that collect every report and log line. configIn
 * ties these together for one folder. The parameterised suites reuse the fixture.
 */
#include "config/ConfigFile.h"
#include "support/FullFolder.h"
#include "support/LinuxFiles.h"
#include "support/LogLines.h"
#include "support/StandInFileSync.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sys/stat.h>

namespace {

// Members are built in declaration order, so state must come before controls, which takes a
// reference to it.
struct SaveFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    SettingsControls controls{state};
    // Each report message is appended here, so a test can check that a failure is reported exactly
    // once.
    QStringList reports;
    QStringList logLines;

    // The tests match reports and log lines against fixed texts, so Language is set to 1 in the
    // constructor, before any ConfigFile or log sink reads it.
    SaveFixture() { state.Language = 1; }

    // Builds a ConfigFile on folder/config.inf with real Linux file calls. Reports go into
    // reports, and log lines go through LinesInto using the fixture's Language.
    ConfigFile configIn(const QString& folder) {
        return ConfigFile{state,
                          controls,
                          QDir(folder).filePath(QStringLiteral("config.inf")),
                          LinuxFiles(),
                          [this](const QString& m) { reports << m; },
                          LinesInto(logLines, state.Language)};
    }
};

// A power cut at any point leaves the old file or the new one, whole: the new bytes are on the
// disk before the rename, and the rename is on the disk before Save reports success.
TEST_F(SaveFixture, ASaveWritesBesideSyncsRenamesOverAndSyncsTheFolderInThatOrder) {
    home.write("config.inf", "timeout=300;//old\r\n");
    CallLog calls;
    const StandInFileSync files(calls);
    ConfigFile config{state, controls, home.file("config.inf"), files, [](const QString&) {}};
    controls.setTextAppname(QStringLiteral("Miner"));
    ASSERT_TRUE(config.SaveConfig());

    const QStringList seen = calls.calls();
    // On failure, the whole call list is printed, so a missing or extra step shows up.
    ASSERT_EQ(seen.size(), 4) << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(seen[0], QStringLiteral("write beside config.inf"));
    // The temporary name is config.inf plus a dot and six letters or digits, for example
    // config.inf.k3Xq9Z, the same shape the start-up cleanup test plants.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^fsync config\\.inf\\.[A-Za-z0-9]{6}$"))
                    .match(seen[1])
                    .hasMatch())
        << seen[1].toStdString();
    EXPECT_EQ(seen[2], QStringLiteral("rename over config.inf"));
    EXPECT_EQ(seen[3], QStringLiteral("fsync the folder"));
    EXPECT_TRUE(home.read("config.inf").contains("Miner"));
}

TEST_F(SaveFixture, ASaveOnAFullDiskKeepsTheOldFileSaysSoOnceAndLeavesSaveEnabled) {
    const QString folder = home.file("disk");
    FullFolder disk(folder);
    // This file exists before the folder is filled, so the save replaces something rather than
    // creating it.
    const QByteArray old = "timeout=300;//old\r\nAppName=Miner;//";
    home.write("disk/config.inf", old);
    disk.fill();

    ConfigFile config = configIn(folder);
    // The long title makes the new file larger than the old one, so it needs room the full disk
    // lacks.
    controls.setTextAppname(QStringLiteral("Miner, main and a title long enough to need room"));
    EXPECT_FALSE(config.SaveConfig());

    EXPECT_EQ(home.read("disk/config.inf"), old);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法保存设置文件")));
    // Save stays enabled after the failure, so the user can try again once space is freed.
    EXPECT_TRUE(controls.saveEnabled());
    // Nothing half-written stays beside it.
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("config.inf")});
}

// Save on the writes' thread: the click returns before the disk is done, and a failure is said,
// and Save enabled again, once the writer hands the outcome back.
TEST_F(SaveFixture, ASaveThroughAWriterSaysItsFailureWhenTheWriterIsDone) {
    const QString folder = home.file("disk");
    FullFolder disk(folder);
    const QByteArray old = "timeout=300;//old\r\nAppName=Miner;//";
    home.write("disk/config.inf", old);
    disk.fill();
    ConfigFile config = configIn(folder);
    std::function<bool(QString*)> write;
    std::function<void(bool, const QString&)> done;
    // The test keeps the write step and the completion callback instead of running them. It then
    // plays both the writer thread and the hand-back itself.
    config.setWriter([&](auto w, auto d) {
        write = std::move(w);
        done = std::move(d);
    });
    controls.setTextAppname(QStringLiteral("Miner, main and a title long enough to need room"));

    // Here true only means the save was handed off. Nothing has been written yet.
    EXPECT_TRUE(config.SaveConfig());
    EXPECT_TRUE(reports.isEmpty()) << "said before the write was done";
    // Save is disabled while a write is pending, and is enabled again only through done.
    EXPECT_FALSE(controls.saveEnabled());
    ASSERT_TRUE(write && done);
    QString error;
    // The write step reports its reason through error, and done receives both the result and that
    // text.
    const bool saved = write(&error);
    done(saved, error);

    EXPECT_FALSE(saved);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法保存设置文件")));
    EXPECT_TRUE(controls.saveEnabled());
    EXPECT_EQ(home.read("disk/config.inf"), old);
}

TEST_F(SaveFixture, TheDefaultSaveOfAFirstStartOnAFullDiskLeavesNoFileAndSaveEnabled) {
    const QString folder = home.file("disk");
    FullFolder disk(folder);
    disk.fill();

    ConfigFile config = configIn(folder);
    // With no file at first start, LoadConfig tries to write the defaults, and that write fails on
    // the full disk.
    config.LoadConfig();

    EXPECT_TRUE(config.startUpSaveFailed());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法保存设置文件")));
    EXPECT_TRUE(controls.saveEnabled());
    // Nothing is created, not even a temporary file.
    EXPECT_TRUE(disk.entries().isEmpty());
    // The defaults act in this run all the same.
    EXPECT_EQ(state.TimeoutUnits, 18);
}

TEST_F(SaveFixture, AFileLeftBesideItByAKilledSaveIsRemovedAtTheNextStart) {
    home.write("config.inf", "timeout=300;");
    // This name matches the temporary-file shape of a save, so start-up removes it.
    home.write("config.inf.k3Xq9Z", "timeout=3");
    home.write("config.inf.bak.Q7wE2r", "timeout=3"); // a killed copy to config.inf.bak
    // These names beside config.inf are not of a kind a save makes, so they must survive the
    // cleanup.
    home.write("config.inf.bak", "kept");
    home.write("config.inf.notes", "kept");
    home.write("config.inf.backup", "kept");
    // Named by the pattern but no file a save makes: a FIFO and a link are the user's.
    ASSERT_EQ(::mkfifo(home.file("config.inf.Fifo01").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(home.file("config.inf.notes"), home.file("config.inf.Link01")));
    // Loading the folder is what runs the cleanup.
    ConfigFile config = configIn(home.path());
    config.LoadConfig();

    EXPECT_FALSE(QFile::exists(home.file("config.inf.k3Xq9Z")));
    EXPECT_FALSE(QFile::exists(home.file("config.inf.bak.Q7wE2r")));
    EXPECT_TRUE(QFile::exists(home.file("config.inf.bak")));
    EXPECT_TRUE(QFile::exists(home.file("config.inf.notes")));
    EXPECT_TRUE(QFile::exists(home.file("config.inf.backup")));
    EXPECT_TRUE(QFileInfo(home.file("config.inf.Fifo01")).exists());
    // isSymLink checks the link itself, so a removed link fails here even though its target still
    // exists.
    EXPECT_TRUE(QFileInfo(home.file("config.inf.Link01")).isSymLink());
    // The timeout=300 line yields 30 units, which shows the real file was read despite the
    // neighbours.
    EXPECT_EQ(state.TimeoutUnits, 30);
    // The cleanup is silent and reports nothing.
    EXPECT_TRUE(reports.isEmpty());
}

// config.inf as a link to a file elsewhere (kept under version control, say): Save writes the file
// it names and leaves the link, with nothing left in either folder.
TEST_F(SaveFixture, ASaveThroughALinkWritesItsTargetAndKeepsTheLink) {
    QDir().mkpath(home.file("shared"));
    home.write("shared/watchdog.inf", "timeout=300;");
    // The link target is relative, so it resolves against the link's own folder:
    // home/shared/watchdog.inf.
    ASSERT_TRUE(QFile::link(QStringLiteral("shared/watchdog.inf"), home.file("config.inf")));
    ConfigFile config = configIn(home.path());
    config.LoadConfig();
    controls.setTextAppname(QStringLiteral("Miner"));
    ASSERT_TRUE(config.SaveConfig()) << reports.join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(QFileInfo(home.file("config.inf")).isSymLink());
    // symLinkTarget gives an absolute path, so it is compared with home.file rather than the
    // relative text.
    EXPECT_EQ(QFileInfo(home.file("config.inf")).symLinkTarget(), home.file("shared/watchdog.inf"));
    EXPECT_TRUE(home.read("shared/watchdog.inf").contains("AppName=Miner;"));
    // Hidden is included so that a leftover temporary file would show, whether it was written
    // beside the target or beside the link.
    EXPECT_EQ(QDir(home.file("shared")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("watchdog.inf")});
    // System lists broken links and special files too, so only config.inf may remain in home.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("config.inf")});
    EXPECT_TRUE(reports.isEmpty());
}

// A FIFO (its open or read waits for a writer) or /dev/zero (never ends) under the name: start-up
// refuses it at once and says so, the defaults act without being written, and a later Save
// leaves the name as it is rather than replacing the device at the link's end.
class ConfigOnNoFile : public SaveFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConfigOnNoFile, IsRefusedSaidAndNeverReplaced) {
    const QString path = home.file(QStringLiteral("config.inf"));
    // The parameter picks between a FIFO made here and a link to /dev/zero.
    const bool fifo = QByteArray(GetParam()) == "fifo";
    if (fifo)
        ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    ConfigFile config = configIn(home.path());
    config.LoadConfig();
    ASSERT_EQ(reports.size(), 1) << reports.join(QLatin1Char('\n')).toStdString();
    // The report opens with the read-failure text, the full path and the reason, in that order.
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("无法读取设置文件 ") + path +
                                      QStringLiteral(": not a regular file")))
        << reports[0].toStdString();
    EXPECT_EQ(state.TimeoutUnits, 18) << "the defaults act";
    // No backup copy is made of a name that is not a regular file.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));

    controls.setTextAppname(QStringLiteral("Miner"));
    // Save refuses the same name and reports the reason a second time.
    EXPECT_FALSE(config.SaveConfig());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].contains(QStringLiteral(": not a regular file")))
        << reports[1].toStdString();
    // For devZero the link must still be a link. For the FIFO, isSymLink is false because the FIFO
    // itself stays.
    EXPECT_EQ(QFileInfo(path).isSymLink(), !fifo);
    // AllEntries with System lists the FIFO, which a Files filter alone would miss. Exactly one
    // entry means nothing was written beside it.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("config.inf")});
}

INSTANTIATE_TEST_SUITE_P(Names, ConfigOnNoFile, ::testing::Values("fifo", "devZero"));

// --- What Save writes, Load reads back ----------------------------------------------------------

struct RoundTripCase {
    // The row name shown in test listings and used as the generated test name.
    const char* name;
    // Set as both the application name and the host name.
    QString value;
    // false means Save must refuse the value and keep the old file.
    bool storable = true;
};

// Test listings show the row name, not the value.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigRoundTrip : public SaveFixture, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ConfigRoundTrip, WhatSaveWritesLoadReadsBackOrSaveRefusesIt) {
    const RoundTripCase& c = GetParam();
    const QByteArray old = "timeout=300;//old";
    home.write("config.inf", old);
    ConfigFile config = configIn(home.path());
    controls.setTextAppname(c.value);
    controls.setTextHttpName(c.value);

    // In a refused save, the report names HttpName, Save stays enabled and the old bytes stay as
    // they were.
    if (!c.storable) {
        EXPECT_FALSE(config.SaveConfig());
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(QStringLiteral("HttpName"))) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(u';'));
        EXPECT_TRUE(controls.saveEnabled());
        EXPECT_EQ(home.read("config.inf"), old);
        return;
    }
    ASSERT_TRUE(config.SaveConfig());

    // A fresh state and set of controls, so every value checked comes from the saved file alone.
    MonitorState next;
    next.Language = 1;
    SettingsControls nextControls(next);
    ConfigFile again{next, nextControls, home.file("config.inf"), LinuxFiles(),
                     [](const QString&) {}};
    again.LoadConfig();
    EXPECT_EQ(next.AppName, c.value);
    // The host name comes back trimmed: "  Miner main  " reads back as "Miner main", while AppName
    // keeps its blanks.
    EXPECT_EQ(next.HttpName, c.value.trimmed()) << "no host name has blanks around it";
    EXPECT_EQ(nextControls.textAppname(), c.value);
    EXPECT_TRUE(reports.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, ConfigRoundTrip, ::testing::Values(
    RoundTripCase{"commaAlone", QStringLiteral(",")},
    RoundTripCase{"commaAndBlank", QStringLiteral("Miner, main")},
    RoundTripCase{"blanksAtBothEnds", QStringLiteral("  Miner main  ")},
    RoundTripCase{"cjkWithFullWidthComma", QStringLiteral("矿机，挖矿 一号")},
    RoundTripCase{"quotesAndEquals", QStringLiteral("\"a=b\", c")},
    RoundTripCase{"threeHundredCharacters", QString(150, u'x') + QString(150, u'题')},
    RoundTripCase{"semicolonIsRefused", QStringLiteral("Miner; main"), false},
    RoundTripCase{"lineBreakIsRefused", QStringLiteral("Miner\nmain"), false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every file of a folder with its bytes: what a run may not change.
QMap<QString, QByteArray> FolderBytes(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(entry.filePath());
        // An unreadable file still appears under its name, with "?" as its bytes, so it still
        // counts in the comparison.
        files.insert(entry.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

struct ReadOnlyCase {
    const char* name;
    // The text written as config.inf before the run.
    const char* file; // nullptr: no config.inf
    // Whether the log must contain the line about reading only and not rewriting, which is
    // expected when the file lacks keys.
    bool defaultsSaid;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadOnlyConfig : public SaveFixture, public ::testing::WithParamInterface<ReadOnlyCase> {};

// The administrator's folder (--config): read, never written, whatever the file lacks.
TEST_P(ReadOnlyConfig, NeitherStartUpNorSaveWritesTheFolder) {
    const ReadOnlyCase& c = GetParam();
    if (c.file)
        home.write("config.inf", c.file);
    // Shaped like a killed save's file. Unlike the start-up cleanup case, read-only mode must
    // leave it.
    home.write("config.inf.k3Xq9Z", "timeout=3"); // looks like a killed save's
    const QMap<QString, QByteArray> before = FolderBytes(home.path());
    ConfigFile config = configIn(home.path());
    // Set before LoadConfig, so neither the start-up cleanup nor the default save touches the
    // folder.
    config.setReadOnly(true);
    config.LoadConfig();
    // A change is made so that Save has something to write and must refuse it.
    controls.setTextHttpName(QStringLiteral("example.com"));
    EXPECT_FALSE(config.SaveConfig());

    EXPECT_EQ(FolderBytes(home.path()), before);
    // The one report comes from the refused Save and names the --config option.
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports.front().contains(QStringLiteral("--config")))
        << reports.front().toStdString();
    EXPECT_EQ(logLines.join(u'\n').contains(QStringLiteral("只读取、不改写")), c.defaultsSaid)
        << logLines.join(u'\n').toStdString();
    // A file with timeout=300 gives 30 units. With no file or no timeout key, the default of 18
    // applies.
    EXPECT_EQ(state.TimeoutUnits, c.file && QByteArray(c.file).contains("timeout=300") ? 30 : 18);
}

// NoFile and NoTimeoutKey lack keys, so defaults are reported. Complete has them all.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadOnlyConfig,
    ::testing::Values(ReadOnlyCase{"NoFile", nullptr, true},
                      ReadOnlyCase{"NoTimeoutKey", "HttpName=example.com;//x", true},
                      ReadOnlyCase{"Complete", "timeout=300;//x\r\nTimedRestartDays=0;//x", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
