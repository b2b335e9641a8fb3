#include "config/ConfigFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

// A folder whose file system is full: a small tmpfs of the test's own, filled up. Where mounting
// is refused (no root), a file size limit makes every write past a few bytes fail instead.
class FullFolder {
public:
    explicit FullFolder(const QString& path) : path_(path) {
        QDir().mkpath(path);
        mounted_ = ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullFolder() {
        if (mounted_)
            ::umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
            std::signal(SIGXFSZ, oldHandler_);
        }
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Takes the last free byte; what the folder holds now stays readable.
    void fill() {
        if (mounted_) {
            QFile filler(QDir(path_).filePath(QStringLiteral("filler")));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'f');
            while (filler.write(block) == block.size()) {
            }
            filler.close();
            // The last partial block: single bytes until none fits.
            while (filler.open(QIODevice::Append | QIODevice::Unbuffered) &&
                   filler.write("f", 1) == 1)
                filler.close();
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = oldLimit_;
        limit.rlim_cur = 16;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        ASSERT_TRUE(limited_);
    }

    QStringList entries() const {
        QStringList names = QDir(path_).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QString path_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit oldLimit_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

struct SaveFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    SettingsControls controls{state};
    QStringList reports;
    QStringList logLines;

    SaveFixture() { state.Language = 1; }

    ConfigFile configIn(const QString& folder) {
        return ConfigFile{state, controls, QDir(folder).filePath(QStringLiteral("config.inf")),
                          [this](const QString& m) { reports << m; },
                          [this](const QString& m) { logLines << m; }};
    }
};

TEST_F(SaveFixture, ASaveOnAFullDiskKeepsTheOldFileSaysSoOnceAndLeavesSaveEnabled) {
    const QString folder = home.file("disk");
    FullFolder disk(folder);
    const QByteArray old = "timeout=300;//old\r\nAppName=Miner;//";
    home.write("disk/config.inf", old);
    disk.fill();

    ConfigFile config = configIn(folder);
    controls.setTextAppname(QStringLiteral("Miner, main and a title long enough to need room"));
    EXPECT_FALSE(config.SaveConfig());

    EXPECT_EQ(home.read("disk/config.inf"), old);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法保存设置文件")));
    EXPECT_TRUE(controls.saveEnabled());
    // Nothing half-written stays beside it.
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("config.inf")});
}

TEST_F(SaveFixture, TheDefaultSaveOfAFirstStartOnAFullDiskLeavesNoFileAndSaveEnabled) {
    const QString folder = home.file("disk");
    FullFolder disk(folder);
    disk.fill();

    ConfigFile config = configIn(folder);
    config.LoadConfig();

    EXPECT_TRUE(config.startUpSaveFailed());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法保存设置文件")));
    EXPECT_TRUE(controls.saveEnabled());
    EXPECT_TRUE(disk.entries().isEmpty());
    // The defaults act in this run all the same.
    EXPECT_EQ(state.TimeoutUnits, 18);
}

TEST_F(SaveFixture, AFileLeftBesideItByAKilledSaveIsRemovedAtTheNextStart) {
    home.write("config.inf", "timeout=300;");
    home.write("config.inf.k3Xq9Z", "timeout=3");
    home.write("config.inf.bak", "kept");
    home.write("config.inf.notes", "kept");
    home.write("config.inf.backup", "kept");
    ConfigFile config = configIn(home.path());
    config.LoadConfig();

    EXPECT_FALSE(QFile::exists(home.file("config.inf.k3Xq9Z")));
    EXPECT_TRUE(QFile::exists(home.file("config.inf.bak")));
    EXPECT_TRUE(QFile::exists(home.file("config.inf.notes")));
    EXPECT_TRUE(QFile::exists(home.file("config.inf.backup")));
    EXPECT_EQ(state.TimeoutUnits, 30);
    EXPECT_TRUE(reports.isEmpty());
}

// --- What Save writes, Load reads back ----------------------------------------------------------

struct RoundTripCase {
    const char* name;
    QString value;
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

    MonitorState next;
    next.Language = 1;
    SettingsControls nextControls(next);
    ConfigFile again{next, nextControls, home.file("config.inf"), [](const QString&) {}};
    again.LoadConfig();
    EXPECT_EQ(next.AppName, c.value);
    EXPECT_EQ(next.HttpName, c.value);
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

} // namespace
