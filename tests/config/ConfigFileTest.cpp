/*
 * Tests ConfigFile against MonitorState and SettingsControls, the values the run uses and the
 * window's controls. A file is written into a temporary home, LoadConfig or SaveConfig runs, and
 * the test inspects the state, the controls, the file on disk and the messages passed to the
 * report callback. Covered cases include the first start, where the default file is written with
 * comments in the chosen language, and save behaviour. Folders that cannot be written and paths
 * that cannot be read are also covered. A table of edge cases traces how each value in a file is
 * rounded, clamped, defaulted or kept as it reaches the state and the controls.
 */
#include "config/ConfigFile.h"
#include "support/ConfigExamples.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace {

// Members are built in declaration order. state must exist before controls binds to it, and both
// must exist before config takes them. Moving a member up would hand a reference to an object that
// has not been built yet.
struct ConfigFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    SettingsControls controls{state};
    // Collects every message ConfigFile reports. Most tests expect none, or exactly one.
    QStringList reports;
    // The file path lies inside the temporary home. The lambda is ConfigFile's report callback,
    // and it appends each message to reports.
    ConfigFile config{state, controls, home.file("config.inf"), LinuxFiles(),
                      [this](const QString& m) { reports << m; }};

    // Language 1 selects the Chinese comments of the first-start file. It is set in the
    // constructor body, before any test calls LoadConfig.
    ConfigFixture() { state.Language = 1; }
};

TEST_F(ConfigFixture, FirstStartWritesTheDefaultFileWithChineseComments) {
    // There is no config.inf in the fresh home, so this load is a first start: it writes the
    // defaults and loads them.
    config.LoadConfig();
    EXPECT_EQ(home.read("config.inf"), kFirstStartConfig);
    EXPECT_EQ(controls.textTmout(), QStringLiteral("180"));
    EXPECT_EQ(controls.textTimedRst(), QStringLiteral("7"));
    // 180 seconds is stored in tenths: 180 / 10 = 18 units.
    EXPECT_EQ(state.TimeoutUnits, 18);
    // Armed from this first run on, as the window and the new file show.
    EXPECT_EQ(state.TimedRestartDays, 7);
    // Save is off because the file on disk now matches what the window shows.
    EXPECT_FALSE(controls.saveEnabled());
    // Writing the defaults on a first start reports nothing.
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ConfigFixture, SaveInEnglishWritesTheEnglishComments) {
    config.LoadConfig();
    // The language changes only after the load, so the save alone has to pick the English
    // comments.
    state.Language = 0;
    ASSERT_TRUE(config.SaveConfig());
    EXPECT_EQ(home.read("config.inf"), kEnglishConfig);
}

TEST_F(ConfigFixture, EnglishFileReadsBackTheSameSettings) {
    // Replacing "180" with "250" and "=7;" with "=9;" should give 25 units (250 / 10) and 9 days.
    // This shows that the English file is read with the same keys as the Chinese one.
    home.write("config.inf",
               QByteArray(kEnglishConfig).replace("180", "250").replace("=7;", "=9;"));
    config.LoadConfig();
    EXPECT_EQ(state.TimeoutUnits, 25);
    EXPECT_EQ(state.TimedRestartDays, 9);
    EXPECT_EQ(controls.checkVideoCard(), 0);
}

TEST_F(ConfigFixture, AStoredTimeoutTheScrollBarCannotShowIsSavedAsTheBoardGetsIt) {
    // 15 seconds becomes 1 unit (15 / 10, truncated). No comment follows the semicolon, and the
    // load still takes the value.
    home.write("config.inf", "timeout=15;");
    config.LoadConfig();
    ASSERT_TRUE(config.SaveConfig());
    // The save writes units times 10, so the stored 15 comes back as 10, the time the board is
    // actually fed.
    EXPECT_TRUE(home.read("config.inf").startsWith("timeout=10;//"));
}

TEST_F(ConfigFixture, SaveEndsATitleCaptureAndDisablesSave) {
    // A title capture in progress and an edited program name both leave Save enabled before the
    // save runs.
    controls.setAutoGetGreen(true);
    controls.setTextAppname(QStringLiteral("Miner"));
    ASSERT_TRUE(controls.saveEnabled());
    ASSERT_TRUE(config.SaveConfig());
    EXPECT_FALSE(controls.autoGetGreen());
    EXPECT_FALSE(controls.saveEnabled());
}

TEST_F(ConfigFixture, AFolderThatCannotBeWrittenIsReportedOnceAndSaveStaysAvailable) {
    // The path lies under a folder that does not exist, so the defaults cannot be written. A
    // second ConfigFile is built for it, sharing the same state, controls and report list.
    ConfigFile lost{state, controls, home.file("missing/config.inf"), LinuxFiles(),
                    [this](const QString& m) { reports << m; }};
    lost.LoadConfig();
    ASSERT_EQ(reports.size(), 1);
    // A single report with the Chinese wording of "cannot save", because Language is 1.
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法保存设置文件")));
    // Save stays enabled so the user can try again once the folder exists.
    EXPECT_TRUE(controls.saveEnabled());
    // The defaults still act in this run.
    EXPECT_EQ(state.TimeoutUnits, 18);
}

TEST_F(ConfigFixture, AFileThatCannotBeReadIsNotOverwrittenByTheDefaults) {
    // A folder in the file's place cannot be read as a file (root reads any plain file).
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("config.inf")));
    // Reading fails, and the load must not treat that as a first start and write defaults in the
    // file's place.
    config.LoadConfig();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("无法读取设置文件")));
    // The folder is still there: nothing was written over it.
    EXPECT_TRUE(QFileInfo(home.file("config.inf")).isDir());
    // The defaults still apply in memory: 18 units, 180 s.
    EXPECT_EQ(state.TimeoutUnits, 18);
}

// What a file's content leaves in the state and the controls. Unset expectations are not checked.
struct EdgeCase {
    const char* name;
    // Written as is into config.inf before the load.
    QByteArray file;
    std::optional<int> units{};
    std::optional<int> tmoutPosition{};
    std::optional<QString> textTmout{};
    std::optional<int> days{};
    std::optional<int> daysPosition{};
    std::optional<QString> textDays{};
    std::optional<QString> appName{};
    std::optional<QString> httpName{};
    // The check box state set before the load, so a row can tell a value that leaves the box alone
    // (VideoCardMonitor=2 keeps 1) from one that resets it ("on" unchecks).
    int videoBefore = 0;
    std::optional<int> video{};
    // Whether the load rewrote the file. Rows that lack a usable timeout key (capital T, or no
    // "=") expect true, and all other rows expect false.
    bool defaultsWritten = false;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigEdgeCases : public ConfigFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ConfigEdgeCases, FileContentReachesStateAndControls) {
    const EdgeCase& c = GetParam();
    home.write("config.inf", c.file);
    controls.setCheckVideoCard(c.videoBefore);
    config.LoadConfig();

    // Timeout rows expect seconds / 10, truncated: 185 and 185.9 give 18, and 15.5 gives 1. Values
    // 5 and 15 are lifted to 1, while 1500 and 9999999 are capped at 127. For -9999999, "abc" and
    // "&HC8" the rows expect the default 18. Blanks inside " 2 5 0" are dropped, which gives 25.
    if (c.units) {
        EXPECT_EQ(state.TimeoutUnits, *c.units);
    }
    if (c.tmoutPosition) {
        EXPECT_EQ(controls.tmoutPosition(), *c.tmoutPosition);
    }
    if (c.textTmout) {
        EXPECT_EQ(controls.textTmout(), *c.textTmout);
    }
    // Day rows round halves to the even number: 7.5 gives 8 and 6.5 gives 6. A negative value or a
    // missing key gives 0, which means no restart. 1e12 is capped at 2147483647, and 150 is kept
    // in the state even though the scroll bar stands at 1.
    if (c.days) {
        EXPECT_EQ(state.TimedRestartDays, *c.days);
    }
    if (c.daysPosition) {
        EXPECT_EQ(controls.timedRstPosition(), *c.daysPosition);
    }
    if (c.textDays) {
        EXPECT_EQ(controls.textTimedRst(), *c.textDays);
    }
    // The state and the text box must agree. A title keeps its blanks and commas, and a quoted
    // line loses only its quotes.
    if (c.appName) {
        EXPECT_EQ(state.AppName, *c.appName);
        EXPECT_EQ(controls.textAppname(), *c.appName);
    }
    // Host names lose blanks and tabs on both sides, so " localhost " reads as "localhost".
    if (c.httpName) {
        EXPECT_EQ(state.HttpName, *c.httpName);
        EXPECT_EQ(controls.textHttpName(), *c.httpName);
    }
    if (c.video) {
        EXPECT_EQ(controls.checkVideoCard(), *c.video);
    }
    // The file changes if and only if the row says defaults were written. A value that is merely
    // clamped or rounded leaves the file alone.
    EXPECT_EQ(home.read("config.inf") != c.file, c.defaultsWritten);
    // No row reports anything, including the rows where the file is rewritten.
    EXPECT_TRUE(reports.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, ConfigEdgeCases, ::testing::Values(
    EdgeCase{.name = "timeout185", .file = "timeout=185;//x",
             .units = 18, .tmoutPosition = 18, .textTmout = QStringLiteral("180")},
    // The box shows what the board gets.
    EdgeCase{.name = "timeout15", .file = "timeout=15;//x",
             .units = 1, .tmoutPosition = 1, .textTmout = QStringLiteral("10")},
    EdgeCase{.name = "timeout15point5", .file = "timeout=15.5;//x",
             .units = 1, .tmoutPosition = 1, .textTmout = QStringLiteral("10")},
    EdgeCase{.name = "timeout185point9", .file = "timeout=185.9;//x",
             .units = 18, .tmoutPosition = 18, .textTmout = QStringLiteral("180")},
    EdgeCase{.name = "timeout5", .file = "timeout=5;//x",
             .units = 1, .tmoutPosition = 1, .textTmout = QStringLiteral("10")},
    EdgeCase{.name = "timeoutWithoutNumber", .file = "timeout= abc;//x",
             .units = 18, .tmoutPosition = 18, .textTmout = QStringLiteral("180")},
    EdgeCase{.name = "timeout1500", .file = "timeout=1500;//x",
             .units = 127, .tmoutPosition = 127, .textTmout = QStringLiteral("1270")},
    EdgeCase{.name = "timeoutHexIsNoWholeNumberAndTakesTheDefault", .file = "timeout=&HC8;//x",
             .units = 18, .tmoutPosition = 18},
    EdgeCase{.name = "timeoutWithBlanksInTheNumber", .file = "timeout= 2 5 0;//x",
             .units = 25, .tmoutPosition = 25},
    EdgeCase{.name = "timeoutBeyond16BitsIsClamped", .file = "timeout=9999999;//x",
             .units = 127, .tmoutPosition = 127},
    EdgeCase{.name = "timeoutNegativeTakesTheDefault", .file = "timeout=-9999999;//x",
             .units = 18, .tmoutPosition = 18},
    EdgeCase{.name = "capitalTimeoutCountsAsMissing", .file = "Timeout=250;//x",
             .units = 18, .tmoutPosition = 18, .textTmout = QStringLiteral("180"),
             .days = 7, .daysPosition = 7, .textDays = QStringLiteral("7"),
             .defaultsWritten = true},
    EdgeCase{.name = "timeoutWithoutSemicolonIsReadToTheEndOfItsLine", .file = "timeout=250",
             .units = 25, .tmoutPosition = 25},
    // Written by hand, without a single ";": each value ends with its line, nothing is rewritten.
    EdgeCase{.name = "handWrittenLinesWithoutSemicolons",
             .file = "timeout=10\r\nTimedRestartDays=3\r\nHttpName=pool.example\r\n"
                     "AppName=T-Rex miner\r\nVideoCardMonitor=1\r\n",
             .units = 1, .textTmout = QStringLiteral("10"), .days = 3,
             .appName = QStringLiteral("T-Rex miner"), .httpName = QStringLiteral("pool.example"),
             .video = 1},
    EdgeCase{.name = "timeoutWithoutEqualsCountsAsMissing", .file = "timeout 250;",
             .units = 18, .defaultsWritten = true},
    EdgeCase{.name = "days7point5", .file = "timeout=180;TimedRestartDays=7.5;",
             .days = 8, .daysPosition = 8, .textDays = QStringLiteral("8")},
    EdgeCase{.name = "days6point5", .file = "timeout=180;TimedRestartDays=6.5;",
             .days = 6, .daysPosition = 6, .textDays = QStringLiteral("6")},
    // Off, and the scroll bar stands at 0 as the window shows what is armed.
    EdgeCase{.name = "daysZero", .file = "timeout=180;TimedRestartDays=0;",
             .days = 0, .daysPosition = 0, .textDays = QStringLiteral("0")},
    EdgeCase{.name = "daysNegative", .file = "timeout=180;TimedRestartDays=-3;",
             .days = 0, .daysPosition = 0, .textDays = QStringLiteral("0")},
    EdgeCase{.name = "noDaysKey", .file = "timeout=180;",
             .days = 0, .daysPosition = 0, .textDays = QStringLiteral("0")},
    EdgeCase{.name = "daysAboveTheScrollBar", .file = "timeout=180;TimedRestartDays=150;",
             .days = 150, .daysPosition = 1, .textDays = QStringLiteral("150")},
    EdgeCase{.name = "daysBeyond32BitsIsClamped", .file = "timeout=180;TimedRestartDays=1e12;",
             .days = 2147483647, .textDays = QStringLiteral("2147483647")},
    EdgeCase{.name = "videoCard2LeavesTheCheckBox", .file = "timeout=180;VideoCardMonitor=2;",
             .videoBefore = 1, .video = 1},
    EdgeCase{.name = "videoCard1point4Checks", .file = "timeout=180;VideoCardMonitor=1.4;",
             .video = 1},
    EdgeCase{.name = "videoCardWithoutNumberUnchecks", .file = "timeout=180;VideoCardMonitor=on;",
             .videoBefore = 1, .video = 0},
    EdgeCase{.name = "commaAndBlankInATitleAreKept",
             .file = "timeout=180;\r\nAppName=Miner, main;//x",
             .appName = QStringLiteral("Miner, main")},
    EdgeCase{.name = "quotedFieldKeepsItsComma",
             .file = "timeout=180;\r\n\"AppName=Miner, main;//x\"",
             .appName = QStringLiteral("Miner, main")},
    EdgeCase{.name = "valueEndsWithItsLine",
             .file = "timeout=180;\r\nHttpName=abc\r\nAppName=x;//x",
             .appName = QStringLiteral("x"), .httpName = QStringLiteral("abc")},
    // A host name never has blanks around it; a window title is taken as written.
    EdgeCase{.name = "hostNameWithBlanksAroundIsTheNameAlone",
             .file = "timeout=180;\r\nHttpName = localhost ;//x",
             .httpName = QStringLiteral("localhost")},
    EdgeCase{.name = "hostNameBetweenTabs", .file = "timeout=180;HttpName=\texample.com\t;",
             .httpName = QStringLiteral("example.com")},
    EdgeCase{.name = "titleKeepsItsBlanks", .file = "timeout=180;\r\nAppName= Miner ;//x",
             .appName = QStringLiteral(" Miner ")},
    EdgeCase{.name = "keysOutOfOrderFirstOccurrenceWins",
             .file = "Unknown=1;\r\nAppName=first;\r\nTimedRestartDays=3;\r\n"
                     "timeout=200;\r\nAppName=second;\r\nextra line\r\n",
             .units = 20, .tmoutPosition = 20, .days = 3, .daysPosition = 3,
             .appName = QStringLiteral("first")},
    EdgeCase{.name = "gb18030FileFromAChineseWindowsPc",
             .file = Gb18030(QStringLiteral("timeout=180;//超时复位时间\r\n"
                                            "AppName=矿机 挖矿;//被监控的程序名称")),
             .units = 18, .appName = QStringLiteral("矿机 挖矿")}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
