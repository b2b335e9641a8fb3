#include "TwoThreadWindow.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// What the window program shows once started, its core on a thread of its own, before any board
// is linked: no tick comes to draw anything after start-up.
struct ShownCase {
    const char* name;
    const char* config; // nullptr: none, the first start
    const char* timeoutShown;
    std::int16_t unitsFed; // what the board gets, in 10-second units
    const char* daysShown;
    int daysPosition;
    std::int32_t daysArmed;
    const char* runningTime;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class StartedWindow : public ::testing::TestWithParam<ShownCase> {};

TEST_P(StartedWindow, ShowsTheTimeLabelsWhatIsArmedAndWhatTheBoardGets) {
    const ShownCase& c = GetParam();
    TwoThreadWindow w(c.config ? QByteArray(c.config) : QByteArray());
    auto& lastBoot = w.control<QLabel>("Label_last_boot");
    auto& runTime = w.control<QLabel>("Label_Totalruntime");
    const QString runningTime = QString::fromUtf8(c.runningTime);
    EXPECT_TRUE(WaitUntil([&] { return runTime.text() == runningTime; }))
        << "shows " << runTime.text().toStdString();
    EXPECT_TRUE(lastBoot.text().startsWith(QStringLiteral("最后开机时间：20")))
        << "shows " << lastBoot.text().toStdString();

    const MonitorState state = w.coreState();
    EXPECT_EQ(w.control<QLineEdit>("Text_tmout").text(), QString::fromLatin1(c.timeoutShown));
    EXPECT_EQ(state.TimeoutUnits, c.unitsFed);
    EXPECT_EQ(w.control<QScrollBar>("HScroll_tmout").value(), c.unitsFed);
    EXPECT_EQ(w.control<QLineEdit>("Text_timed_rst").text(), QString::fromLatin1(c.daysShown));
    EXPECT_EQ(w.control<QScrollBar>("HScroll_timed_rst").value(), c.daysPosition);
    EXPECT_EQ(state.TimedRestartDays, c.daysArmed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Configs, StartedWindow, ::testing::Values(
    ShownCase{"firstStart", nullptr, "180", 18, "7", 7, 7,
              "累计运行时间：0小时0分0秒\n定时重启时间：7天, 剩余:168小时0分0秒"},
    ShownCase{"timeout15IsFedAs10", "timeout=15;TimedRestartDays=2;", "10", 1, "2", 2, 2,
              "累计运行时间：0小时0分0秒\n定时重启时间：2天, 剩余:48小时0分0秒"},
    ShownCase{"decimalTimeoutReadsAsANumber", "timeout=15.5;TimedRestartDays=0;", "10", 1, "0", 0,
              0, "累计运行时间：0小时0分0秒"},
    ShownCase{"noDaysMeansNoSchedule", "timeout=250;", "250", 25, "0", 0, 0,
              "累计运行时间：0小时0分0秒"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
