/*
 * Checks that SettingOptionSet turns the test setting table into command-line options. addTo
 * registers one option per row on a QCommandLineParser. After the parser has parsed, read takes
 * the given values into a SettingOptions, or it fails with one error text. Help builds an option's
 * description from its row.
 */
#include "app/SettingOptions.h"
#include "support/TestSettingRows.h"

#include <gtest/gtest.h>

namespace {

struct OptionCase {
    const char* name;
    QStringList arguments;
    SettingOptions given;
    const char* error; // nullptr: taken
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingOptionRows : public ::testing::TestWithParam<OptionCase> {};

// Every row with an option gets one from the table alone: a switch without a value, a count and a
// text with one, each checked as the file's value is.
TEST_P(SettingOptionRows, ReadsEachKind) {
    const OptionCase& c = GetParam();
    QCommandLineParser parser;
    const SettingOptionSet options(kTestSettingRows);
    options.addTo(parser);
    QStringList arguments = c.arguments;
    // QCommandLineParser::parse takes the first argument as the program name, so without this the
    // first option of each row would be dropped.
    arguments.prepend(QStringLiteral("prog"));
    ASSERT_TRUE(parser.parse(arguments)) << parser.errorText().toStdString();
    SettingOptions given;
    QString error;
    // read must return true exactly when the row expects no error, and a successful read leaves
    // the error text empty.
    EXPECT_EQ(options.read(parser, &given, &error), c.error == nullptr);
    EXPECT_EQ(error, QString::fromUtf8(c.error ? c.error : ""));
    // On a rejected value only the error text is checked.
    if (!c.error) {
        EXPECT_EQ(given, c.given);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, SettingOptionRows, ::testing::Values(
    OptionCase{"None", {}, {}, nullptr},
    OptionCase{"EachKind", {"--watch", "--retries", "4", "--process-name=xmrig"},
               {{kWatch, "true"}, {kRetries, "4"}, {kProcessName, "xmrig"}}, nullptr},
    OptionCase{"TextWithASpace", {"--process-name", "my miner"}, {{kProcessName, "my miner"}},
               nullptr},
    OptionCase{"CountOutsideItsRange", {"--retries", "10"}, {},
               "--retries takes a whole number from 1 to 9, not '10'"},
    OptionCase{"TextTooLong", {"--process-name", "far-too-long-a-name"}, {},
               "--process-name takes a text on one line of at most 15 characters, not "
               "'far-too-long-a-name'"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SettingOptionHelp, SaysTheMeaningTheDefaultAndTheKey) {
    // The help text gives the meaning, what an empty value does, and the key and file the value is
    // read from.
    EXPECT_EQ(SettingOptionSet::Help(kTestSettingRows[kProcessName]),
              QStringLiteral("The process that must run; empty = not watched (ProcessName in "
                             "brindlecove.ini)."));
    QCommandLineParser parser;
    SettingOptionSet(kTestSettingRows).addTo(parser);
    const QString help = parser.helpText();
    EXPECT_TRUE(help.contains(QStringLiteral("--process-name <NAME>"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("--retries <N>"))) << help.toStdString();
    // --watch is a switch and takes no value, so its help line must show no value name, while the
    // count and the text do.
    EXPECT_FALSE(help.contains(QStringLiteral("--watch <"))) << help.toStdString();
}

} // namespace
