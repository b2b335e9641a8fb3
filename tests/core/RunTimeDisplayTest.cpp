/*
 * Tests the label text built by RunTimeDisplay. Language 1 gives Chinese and any other value gives
 * English. RunningTimeText always shows the run time as hours, minutes and seconds, and never
 * folds hours into days. When the day count is above zero it adds a second line with the time
 * left: days × 86400 − runSeconds. For example, 7 days after 3725 s leaves 601075 s, which is 166
 * h 57 m 55 s.
 */
#include "core/RunTimeDisplay.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct RunTimeCase {
    const char* name;
    std::uint8_t language;
    std::int32_t runSeconds;
    // Values of zero or below leave out the restart line, as in the rows with 0 and -1.
    std::int32_t days;
    const char* expected;
};

// Test listings show the row name, not the bytes of the row.
void PrintTo(const RunTimeCase& c, std::ostream* os) {
    *os << c.name;
}

class RunTimeText : public ::testing::TestWithParam<RunTimeCase> {};

// The 30000-day row needs 2,592,000,000 seconds, which is more than a signed 32-bit count can
// hold, yet it must show 720000 hours.
TEST_P(RunTimeText, MatchesTheLabelText) {
    const RunTimeCase& c = GetParam();
    EXPECT_EQ(RunTimeDisplay::RunningTimeText(c.language, c.runSeconds, c.days),
              QString::fromUtf8(c.expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, RunTimeText, ::testing::Values(
    RunTimeCase{"chinese3725sSevenDays", 1, 3725, 7,
                "累计运行时间：1小时2分5秒\r\n定时重启时间：7天, 剩余:166小时57分55秒"},
    RunTimeCase{"english3725sSevenDays", 0, 3725, 7,
                "Total Running Time: 1 H 2 M 5 S\r\n"
                "Scheduled Restart : 7 days,  Remaining Time: 166 H 57 M 55 S"},
    RunTimeCase{"chineseZeroNoRestart", 1, 0, 0, "累计运行时间：0小时0分0秒"},
    RunTimeCase{"englishZeroNoRestart", 0, 0, 0, "Total Running Time: 0 H 0 M 0 S"},
    RunTimeCase{"anyOtherLanguageFlagIsEnglish", 2, 59, 0, "Total Running Time: 0 H 0 M 59 S"},
    RunTimeCase{"hoursAreNotFoldedIntoDays", 1, 90000, -1, "累计运行时间：25小时0分0秒"},
    RunTimeCase{"ninetyNineDaysAtStart", 0, 0, 99,
                "Total Running Time: 0 H 0 M 0 S\r\n"
                "Scheduled Restart : 99 days,  Remaining Time: 2376 H 0 M 0 S"},
    RunTimeCase{"daysFromTheFileBeyond32BitTicks", 1, 0, 30000,
                "累计运行时间：0小时0分0秒\r\n定时重启时间：30000天, 剩余:720000小时0分0秒"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LastBootText, CarriesTheStartTimeInTheLanguageOfTheMoment) {
    // Shown as yyyy-MM-dd HH:mm:ss after a label in the chosen language.
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 15, 2));
    EXPECT_EQ(RunTimeDisplay::LastBootText(1, start),
              QStringLiteral("最后开机时间：2024-03-05 08:15:02"));
    EXPECT_EQ(RunTimeDisplay::LastBootText(0, start),
              QStringLiteral("Date of Last Boot: 2024-03-05 08:15:02"));
}

} // namespace
