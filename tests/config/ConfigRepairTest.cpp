#include "config/ConfigFile.h"
#include "config/ConfigSettings.h"
#include "link/WatchdogProtocol.h"
#include "support/TempHome.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

struct RepairFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    SettingsControls controls{state};
    QStringList reports;
    QStringList logLines;
    ConfigFile config{state, controls, home.file("config.inf"),
                      [this](const QString& m) { reports << m; },
                      [this](const QString& m) { logLines << m; }};

    RepairFixture() { state.Language = 1; }
};

// --- Missing keys, misspelt keys and encodings ---------------------------------------------------

struct RepairCase {
    const char* name;
    QByteArray file;
    bool rewritten;
    QString textTmout;
    QString textDays;
    QString appName;
    QString httpName;
    int video;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigRepair : public RepairFixture, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(ConfigRepair, PresentKeysKeepTheirValuesAndTheOldFileIsKeptBesideTheNewOne) {
    const RepairCase& c = GetParam();
    home.write("config.inf", c.file);
    config.LoadConfig();

    EXPECT_EQ(controls.textTmout(), c.textTmout);
    EXPECT_EQ(controls.textTimedRst(), c.textDays);
    EXPECT_EQ(controls.textAppname(), c.appName);
    EXPECT_EQ(state.AppName, c.appName);
    EXPECT_EQ(controls.textHttpName(), c.httpName);
    EXPECT_EQ(controls.checkVideoCard(), c.video);
    EXPECT_TRUE(reports.isEmpty());
    if (c.rewritten) {
        // The file holds what the window shows; the user's own file is beside it.
        EXPECT_EQ(home.read("config.inf"), ConfigFile::BuildFileText(1, controls).toUtf8());
        EXPECT_EQ(home.read("config.inf.bak"), c.file);
        ASSERT_EQ(logLines.size(), 1);
        EXPECT_TRUE(logLines[0].contains(QStringLiteral("config.inf.bak")));
    } else {
        EXPECT_EQ(home.read("config.inf"), c.file);
        EXPECT_FALSE(QFile::exists(home.file("config.inf.bak")));
        EXPECT_TRUE(logLines.isEmpty());
    }
}

const QString kUserSettings = QStringLiteral("timeout=250;//x\r\nTimedRestartDays=3;//x\r\n"
                                             "HttpName=pool.example.org;//x\r\n"
                                             "AppName=矿机, main;//x\r\nVideoCardMonitor=1;//x\r\n"
                                             "Check_Minimize=0;//");

QByteArray Encoded(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QByteArray WithCapitalTimeout() {
    return kUserSettings.toUtf8().replace("timeout=250", "Timeout=250");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, ConfigRepair, ::testing::Values(
    RepairCase{"allKeysPresent", kUserSettings.toUtf8(), false,
               "250", "3", "矿机, main", "pool.example.org", 1},
    RepairCase{"capitalTimeout", WithCapitalTimeout(), true,
               "180", "3", "矿机, main", "pool.example.org", 1},
    RepairCase{"timeoutLineMissing",
               kUserSettings.toUtf8().replace("timeout=250;//x\r\n", ""), true,
               "180", "3", "矿机, main", "pool.example.org", 1},
    RepairCase{"onlyAnAppName", "AppName=Miner;", true, "180", "7", "Miner", "", 0},
    RepairCase{"utf16LittleEndianWithBom", Encoded(QStringConverter::Utf16LE, kUserSettings),
               false, "250", "3", "矿机, main", "pool.example.org", 1},
    RepairCase{"utf16BigEndianWithBom", Encoded(QStringConverter::Utf16BE, kUserSettings),
               false, "250", "3", "矿机, main", "pool.example.org", 1},
    RepairCase{"utf8WithBom", Encoded(QStringConverter::Utf8, kUserSettings), false,
               "250", "3", "矿机, main", "pool.example.org", 1},
    RepairCase{"utf16WithBomAndCapitalTimeout",
               Encoded(QStringConverter::Utf16LE, QString::fromUtf8(WithCapitalTimeout())), true,
               "180", "3", "矿机, main", "pool.example.org", 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RepairFixture, AFirstStartWritesNoCopyAndNoLogLine) {
    config.LoadConfig();
    EXPECT_FALSE(QFile::exists(home.file("config.inf.bak")));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(RepairFixture, ParseConfigFindsTheKeysAndWritesNothing) {
    const ConfigSettings settings =
        ParseConfig(QStringLiteral("autorun=yes;timeout=185;AppName=a, b;TimedRestartDays 3;"));
    EXPECT_EQ(settings.value(SettingId::Timeout), QStringLiteral("185"));
    EXPECT_EQ(settings.value(SettingId::AppName), QStringLiteral("a, b"));
    EXPECT_EQ(settings.autorun, QStringLiteral("yes"));
    EXPECT_FALSE(settings.value(SettingId::TimedRestartDays));
    EXPECT_FALSE(settings.value(SettingId::HttpName));
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

// --- The feed byte: one rule from 0 to 65535 seconds
// ----------------------------------------------

struct FeedCase {
    const char* name;
    int seconds;
    int units;
    std::uint8_t byte;
    // Text_tmout: the scroll bar rewrites it where it can stand for the value.
    int shown;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const FeedCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeoutFeed : public RepairFixture, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(TimeoutFeed, StoredTimeoutReachesTheBoardWithinItsRange) {
    const FeedCase& c = GetParam();
    home.write("config.inf", "timeout=" + QByteArray::number(c.seconds) + ";//");
    config.LoadConfig();
    EXPECT_EQ(state.TimeoutUnits, c.units);
    EXPECT_EQ(protocol::FeedByte(state.TimeoutUnits), c.byte);
    EXPECT_EQ(controls.textTmout(), QString::number(c.shown));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Seconds, TimeoutFeed, ::testing::Values(
    FeedCase{"zero", 0, 1, 0x01, 0},
    FeedCase{"nine", 9, 1, 0x01, 9},
    FeedCase{"ten", 10, 1, 0x01, 10},
    FeedCase{"oneEightyFive", 185, 18, 0x12, 180},
    FeedCase{"mostTheScrollBarHolds1270", 1270, 127, 0x7F, 1270},
    FeedCase{"justBelowTheNextUnit1279", 1279, 127, 0x7F, 1270},
    FeedCase{"once0x00At1280", 1280, 127, 0x7F, 1280},
    FeedCase{"once20SecondsAt1300", 1300, 127, 0x7F, 1300},
    FeedCase{"lastWrappedValue2559", 2559, 127, 0x7F, 2559},
    FeedCase{"firstClampedBefore2560", 2560, 127, 0x7F, 2560},
    FeedCase{"largest16BitCount65535", 65535, 127, 0x7F, 65535}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TimeoutFeedSweep, EverySecondCountFrom0To65535FeedsTheNearestTimeTheBoardCarries) {
    std::uint8_t previous = 1;
    for (int seconds = 0; seconds <= 65535; ++seconds) {
        const std::uint8_t byte = protocol::FeedByte(TimeoutUnits(QString::number(seconds)));
        ASSERT_GE(byte, 1) << seconds;
        ASSERT_LE(byte, 127) << seconds;
        // Never shorter for a longer time-out: no wrap anywhere.
        ASSERT_GE(byte, previous) << seconds;
        if (seconds >= 10 && seconds < 1280) {
            ASSERT_EQ(byte, seconds / 10) << seconds;
        }
        previous = byte;
    }
}

} // namespace
