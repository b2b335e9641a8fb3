/*
 * Tests CheckConfigFile, which reads config.inf in a temporary home through LinuxFiles and returns
 * a verdict (sound) and a text report. Each parameter row writes a file, or none, runs the check
 * once, and then requires four things: the expected verdict, one expected line somewhere in the
 * report, the same set of files in the folder, and the same bytes in the file. Two more tests pin
 * wording that a single expected line cannot: a missing TimedRestartDays must not be described as
 * a default, and a GB18030 file must be named in the report.
 */
#include "config/ConfigCheck.h"
#include "support/ConfigExamples.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the check table: the row's label, the file's bytes, the expected verdict and one line
// the report must contain.
struct CheckCase {
    const char* name;
    // std::nullopt writes no config.inf at all, which is how the "noFile" row reaches the "not
    // found" report.
    std::optional<QByteArray> file;
    // The verdict CheckConfigFile must reach. Rows with ignored, out-of-range or missing keys
    // expect false even when start-up would still run on defaults.
    bool sound;
    // A line of the report that says what was understood or found.
    QString says;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// The suite adds no members; everything comes from the row through GetParam.
class ConfigCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ConfigCheck, ReportsWhatStartUpWouldMakeOfTheFileAndWritesNothing) {
    const CheckCase& c = GetParam();
    TempHome home;
    if (c.file)
        home.write("config.inf", *c.file);
    const QStringList before = QDir(home.path()).entryList(QDir::Files);

    const ConfigCheckResult result = CheckConfigFile(home.file("config.inf"), LinuxFiles());

    // The whole report is streamed on failure so a wrong verdict shows what the check said.
    EXPECT_EQ(result.sound, c.sound) << result.report.toStdString();
    // contains, not equality: a row pins one line and leaves the rest of the report free.
    EXPECT_TRUE(result.report.contains(c.says)) << result.report.toStdString();
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), before);
    if (c.file) {
        // Byte-for-byte comparison of the file. It is skipped for the no-file row, which has
        // nothing to compare.
        EXPECT_EQ(home.read("config.inf"), *c.file);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, ConfigCheck, ::testing::Values(
    CheckCase{"soundFirstStartFile", kFirstStartConfig, true,
              "timeout=180: the board resets the PC after 180 s without a feed"},
    CheckCase{"soundEnglishFile", kEnglishConfig, true, "TimedRestartDays=7: a restart every 7 days"},
    CheckCase{"missingAppName",
              QByteArray(kFirstStartConfig).replace("AppName=;//被监控的程序名称\r\n", ""), false,
              "AppName is missing: the default \"\" applies"},
    CheckCase{"missingDaysIsNoRestart",
              QByteArray(kFirstStartConfig).replace("TimedRestartDays=7;//定时自动重启天数\r\n", ""),
              false, "TimedRestartDays is missing: no scheduled restart"},
    CheckCase{"handWrittenWithoutSemicolons",
              "timeout=180\r\nTimedRestartDays=0\r\nHttpName=pool.example\r\nAppName=miner\r\n"
              "VideoCardMonitor=1\r\nCheck_Minimize=0\r\n",
              true, "AppName=miner: \"miner\" is watched"},
    CheckCase{"missingTimeout",
              QByteArray(kFirstStartConfig).replace("timeout=180;", "").replace("超时", ""), false,
              "old one kept as config.inf.bak"},
    CheckCase{"keyWithoutEquals", QByteArray(kFirstStartConfig).replace("timeout=180", "timeout 180"),
              false, "line 1: key \"timeout\" without \"=\""},
    CheckCase{"misspeltKey", QByteArray(kFirstStartConfig).replace("timeout=", "Timeout="), false,
              "line 1: \"Timeout\" is not \"timeout\" (case matters), ignored"},
    CheckCase{"timeoutOverTheRange", QByteArray(kFirstStartConfig).replace("=180;", "=1300;"),
              false, "timeout 1300 s is more than the board takes: 1270 s is used"},
    CheckCase{"timeoutOverTheRangeFedAsTheBoardTakesIt",
              QByteArray(kFirstStartConfig).replace("=180;", "=1300;"), false,
              "timeout=1300: the board resets the PC after 1270 s without a feed"},
    CheckCase{"timeoutBelowTheBoard", QByteArray(kFirstStartConfig).replace("=180;", "=5;"),
              false, "timeout 5 s is less than the board takes: 10 s is used"},
    CheckCase{"timeoutWithoutANumber", QByteArray(kFirstStartConfig).replace("=180;", "=3 min;"),
              false, "timeout \"3 min\" is not a number of seconds: the default 180 s is used"},
    CheckCase{"timeoutZero", QByteArray(kFirstStartConfig).replace("=180;", "=0;"),
              false, "timeout=0: the board resets the PC after 180 s without a feed"},
    CheckCase{"daysOverTheRange", QByteArray(kFirstStartConfig).replace("Days=7;", "Days=150;"),
              false, "TimedRestartDays=150 is outside 0-99 days"},
    CheckCase{"checkBoxTwo", QByteArray(kFirstStartConfig).replace("VideoCardMonitor=0", "VideoCardMonitor=2"),
              false, "VideoCardMonitor=2 is neither 0 nor 1: ignored"},
    CheckCase{"unknownKey", QByteArray(kFirstStartConfig) + "\r\nColour=red;", false,
              "line 7: unknown key \"Colour\", ignored"},
    CheckCase{"gb18030File",
              Gb18030(QString::fromUtf8(QByteArray(kFirstStartConfig)
                                            .replace("AppName=;", "AppName=矿机 挖矿;"))),
              true, "AppName=矿机 挖矿: \"矿机 挖矿\" is watched"},
    CheckCase{"noFile", std::nullopt, false, "not found"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The run without the key has no scheduled restart: the report must not promise the default.
TEST(ConfigCheckMissingDays, SaysNoRestartAndNoDefault) {
    TempHome home;
    // The fixture's first-start file without its TimedRestartDays line. Every other key is still
    // present.
    home.write(
        "config.inf",
        QByteArray(kFirstStartConfig).replace("TimedRestartDays=7;//定时自动重启天数\r\n", ""));
    const QString report = CheckConfigFile(home.file("config.inf"), LinuxFiles()).report;
    // A missing key means no restart, while a first start writes 7 days. A report saying "default
    // 7" would promise a restart that does not come.
    EXPECT_FALSE(report.contains(QStringLiteral("default 7"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("TimedRestartDays (missing): no scheduled restart")))
        << report.toStdString();
}

TEST(ConfigCheckEncoding, AGb18030FileIsNamedAsSuch) {
    TempHome home;
    // The first-start text encoded as GB18030 rather than UTF-8, so the check has to handle a
    // non-UTF-8 file.
    QStringEncoder encoder("GB18030");
    home.write("config.inf", encoder.encode(QString::fromUtf8(kFirstStartConfig)));
    // Only the encoding's name is required in the report. Other tests cover the values that are
    // read from such a file.
    EXPECT_TRUE(CheckConfigFile(home.file("config.inf"), LinuxFiles())
                    .report.contains(QStringLiteral("GB18030")));
}

} // namespace
