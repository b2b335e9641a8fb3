/*
 * Tests what ConfigFile does with files it cannot take as written, and how a stored timeout
 * becomes the watchdog feed byte. If a key is missing or miscased on a normal load, the file is
 * rewritten from the window's values. The user's original bytes go to config.inf.bak and one
 * run-log line names that copy. A timeout that is out of range or not a number is logged once and
 * fed clamped or defaulted, but it is not rewritten. A reload (ConfigFile::Load::Reload) of a
 * broken or vanished file keeps the running settings and writes nothing. A reload of a sound file
 * applies it.
 */
#include "config/ConfigFile.h"
#include "config/ConfigSettings.h"
#include "link/WatchdogProtocol.h"
#include "support/LinuxFiles.h"
#include "support/LogLines.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

// Same member order rule as in the other fixtures: state, then controls, then config. The added
// logLines receives run-log lines through LinesInto.
struct RepairFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    SettingsControls controls{state};
    QStringList reports;
    QStringList logLines;
    ConfigFile config{state,
                      controls,
                      home.file("config.inf"),
                      LinuxFiles(),
                      [this](const QString& m) { reports << m; },
                      LinesInto(logLines, state.Language)};

    // Language 1 unless a test switches to English before loading.
    RepairFixture() { state.Language = 1; }
};

// --- Missing keys, misspelt keys and encodings ---------------------------------------------------

struct RepairCase {
    const char* name;
    QByteArray file;
    // True when the load must replace the file and keep the original as config.inf.bak.
    bool rewritten;
    // The values expected in the window after the load: the texts of the timeout and day boxes,
    // the program and host names, and the check box.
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
    // A repair is logged, not reported: the report callback stays silent even when the file is
    // rewritten.
    EXPECT_TRUE(reports.isEmpty());
    if (c.rewritten) {
        // The file holds what the window shows; the user's own file is beside it.
        EXPECT_EQ(home.read("config.inf"), ConfigFile::BuildFileText(1, controls).toUtf8());
        // The backup holds the user's original bytes exactly, BOM and encoding included.
        EXPECT_EQ(home.read("config.inf.bak"), c.file);
        ASSERT_EQ(logLines.size(), 1);
        // Exactly one log line, and it names the backup.
        EXPECT_TRUE(logLines[0].contains(QStringLiteral("config.inf.bak")));
    } else {
        // A complete file is left byte for byte, whatever its encoding, with no backup and no log
        // line.
        EXPECT_EQ(home.read("config.inf"), c.file);
        EXPECT_FALSE(QFile::exists(home.file("config.inf.bak")));
        EXPECT_TRUE(logLines.isEmpty());
    }
}

// All six keys with values that differ from the defaults (250 s, 3 days, video on). The Chinese
// characters and comma in AppName check that titles keep both through every encoding. The text
// ends without a line break.
const QString kUserSettings = QStringLiteral("timeout=250;//x\r\nTimedRestartDays=3;//x\r\n"
                                             "HttpName=pool.example.org;//x\r\n"
                                             "AppName=矿机, main;//x\r\nVideoCardMonitor=1;//x\r\n"
                                             "Check_Minimize=0;//");

// WriteBom puts the byte order mark in front, so the rows cover files that start with a BOM in
// UTF-8 and in both UTF-16 byte orders.
QByteArray Encoded(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// Keys are matched case-sensitively, so "Timeout" leaves timeout missing and forces a repair,
// while the other keys keep their values.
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
    // With no file present the defaults are written, but there is no user file to back up, so no
    // copy is made and nothing is logged.
    config.LoadConfig();
    EXPECT_FALSE(QFile::exists(home.file("config.inf.bak")));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(RepairFixture, ParseConfigFindsTheKeysAndWritesNothing) {
    const ConfigSettings settings =
        ParseConfig(QStringLiteral("autorun=yes;timeout=185;AppName=a, b;TimedRestartDays 3;"));
    EXPECT_EQ(settings.value(SettingId::Timeout), QStringLiteral("185"));
    EXPECT_EQ(settings.value(SettingId::AppName), QStringLiteral("a, b"));
    // autorun is held in a field of its own rather than through SettingId.
    EXPECT_EQ(settings.autorun, QStringLiteral("yes"));
    EXPECT_FALSE(settings.value(SettingId::TimedRestartDays));
    EXPECT_FALSE(settings.value(SettingId::HttpName));
    // The home stays empty, which shows that neither the parse nor the fixture's ConfigFile
    // constructor wrote a file.
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

// --- The feed byte: one rule from 0 to 65535 seconds
// ----------------------------------------------

struct FeedCase {
    const char* name;
    int seconds;
    // Expected TimeoutUnits after the load, seconds / 10, lifted to 1 and capped at 127. Zero
    // takes the default 18.
    int units;
    // The byte FeedByte sends for those units. In every row it equals the units: 18 is 0x12 and
    // 127 is 0x7F.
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
    // The smallest file with a timeout key: "timeout=N;//".
    home.write("config.inf", "timeout=" + QByteArray::number(c.seconds) + ";//");
    config.LoadConfig();
    EXPECT_EQ(state.TimeoutUnits, c.units);
    EXPECT_EQ(protocol::FeedByte(state.TimeoutUnits), c.byte);
    // The box shows units times 10: 185 shows 180, and anything from 1270 to 65535 shows 1270.
    EXPECT_EQ(controls.textTmout(), QString::number(c.shown));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Seconds, TimeoutFeed, ::testing::Values(
    FeedCase{"zeroTakesTheDefault", 0, 18, 0x12, 180},
    FeedCase{"nineTakesTheLeast", 9, 1, 0x01, 10},
    FeedCase{"ten", 10, 1, 0x01, 10},
    FeedCase{"oneEightyFive", 185, 18, 0x12, 180},
    FeedCase{"mostTheScrollBarHolds1270", 1270, 127, 0x7F, 1270},
    FeedCase{"justBelowTheNextUnit1279", 1279, 127, 0x7F, 1270},
    FeedCase{"once0x00At1280", 1280, 127, 0x7F, 1270},
    FeedCase{"once20SecondsAt1300", 1300, 127, 0x7F, 1270},
    FeedCase{"lastWrappedValue2559", 2559, 127, 0x7F, 1270},
    FeedCase{"firstClampedBefore2560", 2560, 127, 0x7F, 1270},
    FeedCase{"largest16BitCount65535", 65535, 127, 0x7F, 1270}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TimeoutFeedSweep, EverySecondCountFrom1To65535FeedsTheNearestTimeTheBoardCarries) {
    std::uint8_t previous = 1;
    for (int seconds = 1; seconds <= 65535; ++seconds) {
        // Uses the free function TimeoutUnits on the bare number text, with no file involved.
        const std::uint8_t byte = protocol::FeedByte(TimeoutUnits(QString::number(seconds)));
        ASSERT_GE(byte, 1) << seconds;
        ASSERT_LE(byte, 127) << seconds;
        // Never shorter for a longer time-out: no wrap anywhere.
        ASSERT_GE(byte, previous) << seconds;
        // Inside 10 to 1279 the byte is seconds / 10, truncated: 15 gives 1 and 1279 gives 127.
        // Outside that span only the 1 to 127 bounds and the rising order are checked.
        if (seconds >= 10 && seconds < 1280) {
            ASSERT_EQ(byte, seconds / 10) << seconds;
        }
        previous = byte;
    }
}

// --- Timeout texts: what the board is fed, what the window shows, what the run log says --------

struct TimeoutTextCase {
    const char* name;
    const char* value;
    std::uint8_t byte;
    const char* shown;
    const char* line; // "": none
};

void PrintTo(const TimeoutTextCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeoutText : public RepairFixture, public ::testing::WithParamInterface<TimeoutTextCase> {};

TEST_P(TimeoutText, FeedByteWindowAndOneLine) {
    const TimeoutTextCase& c = GetParam();
    // English, so the log lines can be compared against the English texts in the rows.
    state.Language = 0;
    QByteArray file = kUserSettings.toUtf8();
    // Only the timeout value changes, so the rest of the file stays sound and no repair is
    // triggered.
    file.replace("timeout=250;", "timeout=" + QByteArray(c.value) + ";");
    home.write("config.inf", file);
    config.LoadConfig();
    // 15.5 truncates to 1 unit with no log line, while 0.5 falls below 10 s and is logged as
    // lifted to 10.
    EXPECT_EQ(protocol::FeedByte(state.TimeoutUnits), c.byte);
    EXPECT_EQ(controls.textTmout(), QString::fromUtf8(c.shown));
    // An empty line text in a row means no log line at all is expected.
    const QStringList expected = *c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList{};
    EXPECT_EQ(logLines, expected);
    // A value that is logged is not repaired: the file keeps the user's text.
    EXPECT_EQ(home.read("config.inf"), file) << "a value is said, not repaired";
    EXPECT_EQ(state.HttpName, QStringLiteral("pool.example.org")) << "the rest is read as usual";

    // Read again (SIGHUP): the same value is not said twice.
    config.LoadConfig(ConfigFile::Load::Reload);
    EXPECT_EQ(protocol::FeedByte(state.TimeoutUnits), c.byte);
    if (*c.line) {
        EXPECT_EQ(logLines.count(QString::fromUtf8(c.line)), 1)
            << logLines.join(u'\n').toStdString();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, TimeoutText, ::testing::Values(
    TimeoutTextCase{"asWritten", "250", 0x19, "250", ""},
    TimeoutTextCase{"blanksInsideTheNumber", " 2 5 0", 0x19, "250", ""},
    TimeoutTextCase{"least10", "10", 0x01, "10", ""},
    TimeoutTextCase{"most1270", "1270", 0x7F, "1270", ""},
    TimeoutTextCase{"one", "1", 0x01, "10", "timeout 1 s is less than the board takes: 10 s is used"},
    TimeoutTextCase{"nine", "9", 0x01, "10", "timeout 9 s is less than the board takes: 10 s is used"},
    TimeoutTextCase{"over1300", "1300", 0x7F, "1270",
                    "timeout 1300 s is more than the board takes: 1270 s is used"},
    TimeoutTextCase{"over65535", "65535", 0x7F, "1270",
                    "timeout 65535 s is more than the board takes: 1270 s is used"},
    TimeoutTextCase{"zero", "0", 0x12, "180", "timeout 0 s cannot be used: the default 180 s is used"},
    TimeoutTextCase{"negative", "-30", 0x12, "180",
                    "timeout -30 s cannot be used: the default 180 s is used"},
    TimeoutTextCase{"letters", "abc", 0x12, "180",
                    "timeout \"abc\" is not a number of seconds: the default 180 s is used"},
    TimeoutTextCase{"empty", "", 0x12, "180",
                    "timeout \"\" is not a number of seconds: the default 180 s is used"},
    TimeoutTextCase{"withAUnit", "3 min", 0x12, "180",
                    "timeout \"3 min\" is not a number of seconds: the default 180 s is used"},
    TimeoutTextCase{"fraction", "15.5", 0x01, "10", ""},
    TimeoutTextCase{"fractionBelowTheBoard", "0.5", 0x01, "10",
                    "timeout 0.5 s is less than the board takes: 10 s is used"},
    TimeoutTextCase{"pointWithoutDigits", ".", 0x12, "180",
                    "timeout \".\" is not a number of seconds: the default 180 s is used"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- A reload (SIGHUP) never writes and keeps what runs when the file is broken -----------------

struct BrokenReloadCase {
    const char* name;
    // Changes the home after a sound first load, to set up the broken state the reload meets.
    std::function<void(TempHome&)> breakIt;
    // The reason expected inside the parentheses of the single log line.
    const char* why;
};

void PrintTo(const BrokenReloadCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenReload : public RepairFixture,
                     public ::testing::WithParamInterface<BrokenReloadCase> {};

TEST_P(BrokenReload, KeepsTheRunningSettingsAndTheFileAsItIs) {
    const BrokenReloadCase& c = GetParam();
    state.Language = 0;
    home.write("config.inf", kUserSettings.toUtf8());
    // A sound first load sets the running settings that the broken reload must then keep.
    config.LoadConfig();
    ASSERT_EQ(state.HttpName, QStringLiteral("pool.example.org"));
    controls.setSaveEnabled(false);
    c.breakIt(home);
    const QByteArray broken = home.read("config.inf");
    // Hidden entries and folders are listed too, so a backup or temporary file left by the reload
    // would change the list.
    const QStringList filesBefore = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden);

    config.LoadConfig(ConfigFile::Load::Reload);

    EXPECT_EQ(home.read("config.inf"), broken) << "a reload wrote the file";
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
    // Losing the host name on a reload would switch off the host check, so the old name has to
    // stay.
    EXPECT_EQ(state.HttpName, QStringLiteral("pool.example.org")) << "the host check went off";
    EXPECT_EQ(state.AppName, QStringLiteral("矿机, main"));
    EXPECT_EQ(state.TimeoutUnits, 25);
    EXPECT_EQ(state.TimedRestartDays, 3);
    EXPECT_EQ(controls.textTmout(), QStringLiteral("250"));
    EXPECT_EQ(controls.checkVideoCard(), 1);
    EXPECT_FALSE(controls.saveEnabled());
    // The one log line. A reason lists the missing keys in file order, or gives the bad value
    // ("timeout=abc"), "not found" or "it cannot be read".
    EXPECT_EQ(logLines, QStringList{QStringLiteral("Cannot read config.inf as written (%1): the "
                                                   "running settings are kept and the file is "
                                                   "left as it is")
                                        .arg(QString::fromUtf8(c.why))});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, BrokenReload, ::testing::Values(
    BrokenReloadCase{"empty", [](TempHome& h) { h.write("config.inf", ""); },
                     "no timeout, TimedRestartDays, HttpName, AppName, VideoCardMonitor, "
                     "Check_Minimize"},
    BrokenReloadCase{"cutAfterTheFirstLine",
                     [](TempHome& h) { h.write("config.inf", "timeout=250;//x\r\nTimedRest"); },
                     "no TimedRestartDays, HttpName, AppName, VideoCardMonitor, Check_Minimize"},
    BrokenReloadCase{"hostLineLost",
                     [](TempHome& h) {
                         // Drops only the HttpName line, so the reason names just that key.
                         h.write("config.inf", kUserSettings.toUtf8().replace(
                                                   "HttpName=pool.example.org;//x\r\n", ""));
                     },
                     "no HttpName"},
    BrokenReloadCase{"capitalTimeout",
                     [](TempHome& h) {
                         // A capital T is read as a missing timeout, not as a bad value.
                         h.write("config.inf",
                                 kUserSettings.toUtf8().replace("timeout=", "Timeout="));
                     },
                     "no timeout"},
    BrokenReloadCase{"timeoutWithoutANumber",
                     [](TempHome& h) {
                         // The key is present but its value is not a number. On a reload this
                         // counts as broken, even though a first load would only log it and use
                         // 180 s.
                         h.write("config.inf",
                                 kUserSettings.toUtf8().replace("timeout=250", "timeout=abc"));
                     },
                     "timeout=abc"},
    BrokenReloadCase{"binary", [](TempHome& h) { h.write("config.inf", QByteArray(64, '\xff')); },
                     "no timeout, TimedRestartDays, HttpName, AppName, VideoCardMonitor, "
                     "Check_Minimize"},
    BrokenReloadCase{"removed", [](TempHome& h) { QFile::remove(h.file("config.inf")); },
                     "not found"},
    BrokenReloadCase{"aFolderInItsPlace",
                     [](TempHome& h) {
                         QFile::remove(h.file("config.inf"));
                         // Puts a folder at the file's path, which cannot be read as a file.
                         QDir().mkpath(h.file("config.inf"));
                     },
                     "it cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RepairFixture, AReloadAppliesASoundFileAndWritesNothing) {
    home.write("config.inf", kUserSettings.toUtf8());
    config.LoadConfig();
    // 300 s and an empty HttpName are both valid settings, so this reload must take them.
    const QByteArray changed = kUserSettings.toUtf8()
                                   .replace("timeout=250", "timeout=300")
                                   .replace("HttpName=pool.example.org", "HttpName=");
    home.write("config.inf", changed);
    config.LoadConfig(ConfigFile::Load::Reload);
    // 300 / 10 = 30 units.
    EXPECT_EQ(state.TimeoutUnits, 30);
    EXPECT_TRUE(state.HttpName.isEmpty()) << "an empty host name is a setting, not a loss";
    EXPECT_EQ(home.read("config.inf"), changed);
    // A sound reload logs nothing and leaves the file as written.
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(RepairFixture, TheClampLineInChinese) {
    // Language stays 1 from the fixture, so the clamp of 1300 s is logged in Chinese.
    home.write("config.inf", kUserSettings.toUtf8().replace("timeout=250;", "timeout=1300;"));
    config.LoadConfig();
    EXPECT_EQ(logLines,
              QStringList{QStringLiteral("超时时间 1300 秒超过看门狗可设的最大值：使用 1270 秒")});
}

} // namespace
