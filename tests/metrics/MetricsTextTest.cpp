/*
 * Checks the metrics_text functions against the Prometheus text format: EscapeLabelValue on single
 * label values, SampleValue on single numbers, and Render on a whole MetricsSnapshot. The first
 * two are table-driven parameterized suites whose case names become the test names. Render is fed
 * the one snapshot built by Full(), which sets every field. Its output is checked for repeatable
 * bytes, family order, a single HELP and TYPE per family and sorted series, and finally by piping
 * it through the real promtool.
 */
#include "metrics/MetricsText.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One escaping case: name labels the test, value is the input, and written holds the exact bytes
// expected back.
struct EscapeCase {
    const char* name;
    QString value;
    QByteArray written;
};

// gtest finds this through argument lookup when it prints a failing parameter, so a failure shows
// the case name rather than a dump of the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class LabelValue : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LabelValue, EscapesWhatTheFormatNames) {
    // Compared as bytes, so the result must be UTF-8 with no surrounding quotes added.
    EXPECT_EQ(metrics_text::EscapeLabelValue(GetParam().value), GetParam().written);
}

// The lambda turns each case's name into the test's suffix, so names must be unique and made only
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, LabelValue,
    ::testing::Values(
        EscapeCase{"Plain", QStringLiteral("card-lost"), "card-lost"},
        EscapeCase{"Backslash", QStringLiteral(R"(C:\miner)"), R"(C:\\miner)"},
        EscapeCase{"Quote", QStringLiteral(R"(the "miner" window)"), R"(the \"miner\" window)"},
        EscapeCase{"LineEnd", QStringLiteral("one\ntwo"), R"(one\ntwo)"},
        // Only these three: a tab or a carriage return stays as it is.
        EscapeCase{"TabAndReturnAsThey", QStringLiteral("a\tb\rc"), "a\tb\rc"},
        EscapeCase{"Utf8", QStringLiteral("挖矿程序"), QStringLiteral("挖矿程序").toUtf8()}),
    [](const auto& info) { return std::string(info.param.name); });

// One number case: written is the exact text expected for value.
struct SampleCase {
    const char* name;
    double value;
    const char* written;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.name;
}

class SampleValue : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleValue, WritesTheNumberAsGoParsesIt) {
    // The cases pin the spelling: 1800000000.125 keeps its fraction, 0.1 stays "0.1" rather than a
    // long expansion, 1e300 becomes "1e+300", and the non-finite values become NaN, +Inf and -Inf.
    EXPECT_EQ(metrics_text::SampleValue(GetParam().value), QByteArray(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SampleValue,
    ::testing::Values(SampleCase{"Zero", 0, "0"}, SampleCase{"Count", 86461, "86461"},
                      SampleCase{"UnixTimeWithMilliseconds", 1800000000.125, "1800000000.125"},
                      SampleCase{"ShortestFraction", 0.1, "0.1"},
                      SampleCase{"Negative", -2.5, "-2.5"}, SampleCase{"Huge", 1e300, "1e+300"},
                      SampleCase{"NotANumber", std::nan(""), "NaN"},
                      SampleCase{"PlusInfinity", std::numeric_limits<double>::infinity(), "+Inf"},
                      SampleCase{"MinusInfinity", -std::numeric_limits<double>::infinity(),
                                 "-Inf"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every family the client can show, with every label filled by awkward words.
MetricsSnapshot Full() {
    // Holds a backslash, two quotes, a line end and non-ASCII text, so each label that uses it
    // exercises all three escapes and UTF-8 at once.
    const QString awkward = QStringLiteral("a \\ \"b\"\nc 挖矿");
    MetricsSnapshot v;
    v.version = QStringLiteral("4.036");
    v.face = QStringLiteral("window");
    v.startTime = 1800000000.5;
    v.board = MetricsSnapshot::Board{QStringLiteral("serial"), awkward, awkward};
    v.feeds = 12;
    v.lastFeedTime = 1800000011.75;
    v.state = 3;
    v.supervisedSeconds = 11;
    v.checksOn = {QStringLiteral("video"), QStringLiteral("app"), QStringLiteral("hashrate")};
    // Only video has a pass result, while checkFailures also counts host, which is absent from
    // checksOn.
    v.checkPassed = {{QStringLiteral("video"), false}};
    v.checkFailures = {{QStringLiteral("video"), 2}, {QStringLiteral("host"), 1}};
    // A reason that is itself awkward, so a label value built from a map key is escaped too.
    v.restartsAsked = {{QStringLiteral("card-lost"), 1}, {awkward, 2}};
    v.restartsHeldBack = {{QStringLiteral("app-stopped"), 1}};
    v.restartsDry = {{QStringLiteral("schedule"), 1}};
    v.budgetSpent = true;
    v.minerRestarts = {{{QStringLiteral("process"), QStringLiteral("done")}, 1}};
    v.lastRestart = MetricsSnapshot::LastRestart{1799990000, awkward, QStringLiteral("check")};
    v.previousRun = MetricsSnapshot::PreviousRun{QStringLiteral("restarted-by-client"), awkward};
    v.videoCards = MetricsSnapshot::VideoCards{1, 1};
    v.hashrate = 0.5;
    return v;
}

// The families in their order, each with its HELP and TYPE once, the series sorted by label.
TEST(MetricsTextRender, StableOrderWithHelpAndType) {
    // Rendering the same snapshot twice must give identical bytes, so the output may not hang on
    // any iteration order that varies between calls.
    const QByteArray text = metrics_text::Render(Full());
    EXPECT_EQ(text, metrics_text::Render(Full()));
    EXPECT_TRUE(text.endsWith('\n'));
    // Starts below any index, so the first family passes at any position.
    qsizetype last = -1;
    for (const char* name : {"brindlecove_build_info", "brindlecove_board_up",
                             "brindlecove_feeds_total", "brindlecove_check_up",
                             "brindlecove_restarts_asked_total", "brindlecove_previous_run_info",
                             "brindlecove_video_cards_lost", "brindlecove_miner_hashrate"}) {
        // The trailing space ties the match to the exact family name, not a longer name that
        // starts with it.
        const QByteArray help = QByteArray("# HELP ") + name + ' ';
        const qsizetype at = text.indexOf(help);
        // A missing family gives -1 and fails here; each found one must lie after the last, though
        // other families may sit between.
        ASSERT_GT(at, last) << name << " out of order or missing";
        EXPECT_EQ(text.count(help), 1) << name;
        EXPECT_EQ(text.count(QByteArray("# TYPE ") + name + ' '), 1) << name;
        last = at;
    }
    // Series of one family come sorted by label value: app before hashrate.
    EXPECT_LT(text.indexOf("brindlecove_check_up{check=\"app\"}"),
              text.indexOf("brindlecove_check_up{check=\"hashrate\"}"));
    EXPECT_TRUE(text.contains("# TYPE brindlecove_feeds_total counter\n"));
    // host is not in checksOn yet its failure count must still be written.
    EXPECT_TRUE(text.contains("brindlecove_check_failures_total{check=\"host\"} 1\n"))
        << "a check turned off keeps its count";
}

// The real promtool reads the text as Prometheus would, awkward labels and all.
TEST(MetricsTextRender, PromtoolFindsNothingWrong) {
    // Searches PATH and gives an empty string when nothing is found; the test then fails rather
    // than skips.
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    ASSERT_FALSE(promtool.isEmpty()) << "promtool (Debian's prometheus) is in packages-test.txt";
    QProcess check;
    // promtool's check metrics reads the text from its standard input.
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(check.waitForStarted());
    check.write(metrics_text::Render(Full()));
    // Gives promtool its end of input; without it promtool would keep waiting and the 30 second
    // wait would run out.
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString()
                                   << check.readAllStandardOutput().toStdString();
}

} // namespace
