/*
 * Checks how the settings table turns text into values and back, what a load of brindlecove.ini
 * gives, and the shape of the program's own rows. Single values go through ParseSettingValue
 * against one row. Whole files are written into a TempHome and read by LoadSettingsFile, and for
 * the text cases the command-line options are then laid over the load by MergeSettingOptions. Each
 * test compares the values, the per-row sources and the problem lines word for word. By the
 * vectors compared here, the three test rows indexed by kWatch, kRetries and kProcessName are a
 * switch defaulting to 1, a count defaulting to 3 and a text defaulting to empty.
 */
#include "config/SettingsRegistry.h"
#include "config/SettingKeys.h"
#include "config/SettingsFile.h"
#include "support/TempHome.h"
#include "support/TestSettingRows.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

// --- Each kind's parsing, range and default ------------------------------------------------------

struct ParseCase {
    // Printed by PrintTo and used as the test's name suffix, so it must stay made of letters,
    // digits and underscores, as gtest requires of parameter names.
    const char* name;
    // Index into kTestSettingRows, given as one of the kWatch, kRetries or kProcessName constants.
    int row;
    const char* text;
    // The value the parse must give; std::nullopt means the text is refused.
    std::optional<SettingValue> value;
};

// Lets gtest print a failing parameter by its name rather than as the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingParse : public ::testing::TestWithParam<ParseCase> {};

// The cases bound each kind. The switch reads its word in any case ("Off" gives 0) and refuses any
// other word. The count takes 1 to 9 after trimming: " 9 " gives 9, while "0", "10" and "2.5" are
// refused. The text takes at most 15 characters on one line with no control character, so 15
// digits pass and 16 do not. An empty text is a value, not a refusal.
TEST_P(SettingParse, TakesWhatTheKindAllows) {
    const ParseCase& c = GetParam();
    // Compares the whole optional, so a case fails both when a refused text parses and when an
    // accepted one gives another value.
    EXPECT_EQ(ParseSettingValue(kTestSettingRows[c.row], QString::fromUtf8(c.text)), c.value);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, SettingParse, ::testing::Values(
    ParseCase{"SwitchAnyCase", kWatch, "Off", SettingValue(0)},
    ParseCase{"SwitchNoOtherWord", kWatch, "maybe", std::nullopt},
    ParseCase{"CountWithin", kRetries, " 9 ", SettingValue(9)},
    ParseCase{"CountBelowItsLeast", kRetries, "0", std::nullopt},
    ParseCase{"CountAboveItsMost", kRetries, "10", std::nullopt},
    ParseCase{"CountNoFraction", kRetries, "2.5", std::nullopt},
    ParseCase{"TextTrimmed", kProcessName, "  xmrig ", SettingValue(QStringLiteral("xmrig"))},
    ParseCase{"TextEmptyIsAValue", kProcessName, "", SettingValue(QString())},
    ParseCase{"TextUtf8", kProcessName, "挖矿程序", SettingValue(QStringLiteral("挖矿程序"))},
    ParseCase{"TextAtItsLength", kProcessName, "123456789012345",
              SettingValue(QStringLiteral("123456789012345"))},
    ParseCase{"TextOverItsLength", kProcessName, "1234567890123456", std::nullopt},
    ParseCase{"TextOnOneLine", kProcessName, "a\nb", std::nullopt},
    ParseCase{"TextNoControlCharacter", kProcessName, "a\tb", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- The metrics' two texts take only their forms -----------------------------------------------

struct FormCase {
    const char* name;
    // Which extra row ExtraKey looks up.
    ExtraSettingId id;
    const char* text;
    // Whether ParseSettingValue must accept the text.
    bool taken;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class MetricsSettingForm : public ::testing::TestWithParam<FormCase> {};

// The listen row takes a dotted IPv4 address or an IPv6 address in brackets, then a colon and a
// port of 1 to 65535 in plain digits. Host names, bare or bracketed-IPv4 forms, a missing or empty
// port, port 0, 65536 and a signed port are refused. The file row takes an absolute path that does
// not end in a slash or in a .. part. Either row takes an empty text.
TEST_P(MetricsSettingForm, TakesOnlyItsForm) {
    const FormCase& c = GetParam();
    const SettingRow& row = ExtraKey(c.id);
    const std::optional<SettingValue> value = ParseSettingValue(row, QString::fromUtf8(c.text));
    // The row's form text is streamed on failure, so the message shows what the row says it takes.
    EXPECT_EQ(value.has_value(), c.taken) << ExpectedValue(row).toStdString();
    if (value) {
        // An accepted value is the trimmed input unchanged, so the parser checks the form without
        // rewriting the address or the path.
        EXPECT_EQ(value->text, QString::fromUtf8(c.text).trimmed());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, MetricsSettingForm, ::testing::Values(
    FormCase{"ListenOff", ExtraSettingId::MetricsListen, "", true},
    FormCase{"ListenLoopback", ExtraSettingId::MetricsListen, "127.0.0.1:9417", true},
    FormCase{"ListenEveryAddress", ExtraSettingId::MetricsListen, "0.0.0.0:9417", true},
    FormCase{"ListenSixInBrackets", ExtraSettingId::MetricsListen, "[::1]:9417", true},
    FormCase{"ListenHighestPort", ExtraSettingId::MetricsListen, "127.0.0.1:65535", true},
    FormCase{"ListenSixWithoutBrackets", ExtraSettingId::MetricsListen, "::1:9417", false},
    FormCase{"ListenFourInBrackets", ExtraSettingId::MetricsListen, "[127.0.0.1]:9417", false},
    FormCase{"ListenNoPort", ExtraSettingId::MetricsListen, "127.0.0.1", false},
    FormCase{"ListenEmptyPort", ExtraSettingId::MetricsListen, "127.0.0.1:", false},
    FormCase{"ListenNoAddress", ExtraSettingId::MetricsListen, ":9417", false},
    FormCase{"ListenPortZero", ExtraSettingId::MetricsListen, "127.0.0.1:0", false},
    FormCase{"ListenPortTooHigh", ExtraSettingId::MetricsListen, "127.0.0.1:65536", false},
    FormCase{"ListenSignedPort", ExtraSettingId::MetricsListen, "127.0.0.1:+80", false},
    FormCase{"ListenHostName", ExtraSettingId::MetricsListen, "localhost:9417", false},
    FormCase{"FileOff", ExtraSettingId::MetricsFile, "", true},
    FormCase{"FileAbsolute", ExtraSettingId::MetricsFile,
             "/var/lib/prometheus/node-exporter/brindlecove.prom", true},
    FormCase{"FileRelative", ExtraSettingId::MetricsFile, "brindlecove.prom", false},
    FormCase{"FileIsAFolder", ExtraSettingId::MetricsFile, "/var/lib/node-exporter/", false},
    FormCase{"FileDotDot", ExtraSettingId::MetricsFile, "/var/lib/..", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(MetricsSettingForm, SaysTheFormItTakes) {
    // Pins both form texts byte for byte, including the two example addresses.
    EXPECT_EQ(
        ExpectedValue(ExtraKey(ExtraSettingId::MetricsListen)),
        QStringLiteral("an address and a port, as 127.0.0.1:9417 or [::1]:9417 (or nothing)"));
    EXPECT_EQ(ExpectedValue(ExtraKey(ExtraSettingId::MetricsFile)),
              QStringLiteral("an absolute path to a file (or nothing)"));
}

// A choice is its word's place, in any case; nothing chooses nothing; no other word is one.
TEST(SettingParse, ChoiceIsOneOfItsWords) {
    // The language row's words are en and zh, so a match gives the word's place. " ZH " is trimmed
    // and matched in any case, giving 1; "en" gives 0; an empty text gives -1 for no choice; and a
    // word with a region suffix is refused. SettingValueText turns place 1 back into the lowercase
    // word.
    const SettingRow& language = ExtraKey(ExtraSettingId::Language);
    EXPECT_EQ(ParseSettingValue(language, QStringLiteral(" ZH ")), SettingValue(1));
    EXPECT_EQ(ParseSettingValue(language, QStringLiteral("en")), SettingValue(0));
    EXPECT_EQ(ParseSettingValue(language, QString()), SettingValue(-1));
    EXPECT_EQ(ParseSettingValue(language, QStringLiteral("zh_CN")), std::nullopt);
    EXPECT_EQ(SettingValueText(language, SettingValue(1)), QStringLiteral("zh"));
    EXPECT_EQ(ExpectedValue(language), QStringLiteral("en or zh (or nothing)"));
}

// Nothing is written into the fresh home before the load, so LoadSettingsFile gets a path with no
// file behind it. Each row then takes its default, each source is Default and no problem line is
// given.
TEST(SettingDefaults, EachKindHasItsOwn) {
    TempHome home;
    const SettingsLoad load =
        LoadSettingsFile(home.file(QStringLiteral("brindlecove.ini")), kTestSettingRows);
    EXPECT_EQ(load.values, (std::vector<SettingValue>{SettingValue(1), SettingValue(3),
                                                      SettingValue(QString())}));
    EXPECT_EQ(load.source, std::vector<SettingSource>(3, SettingSource::Default));
    EXPECT_TRUE(load.problems.isEmpty());
}

// --- A text setting through the file, the options and the report --------------------------------

struct TextFileCase {
    const char* name;
    QByteArray file;
    // Pairs of a row index and the option's text, as in {kProcessName, "t-rex"}.
    SettingOptions options;
    QString value;
    // Where the final value came from. Unreadable marks a file text that was refused, leaving the
    // default in place.
    SettingSource source;
    // The expected problem lines in order, compared as a whole list.
    QStringList problems;
};

void PrintTo(const TextFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TextSetting : public ::testing::TestWithParam<TextFileCase> {};

// The file is loaded first and the options are merged over that load. A valid option therefore
// replaces the file's value and is marked CommandLine. A refused option leaves the file's value
// and adds a line naming it as --process-name. The cases also show that spaces inside a path are
// kept and that a quoted value keeps its comma.
TEST_P(TextSetting, ComesFromTheFileOrItsOption) {
    const TextFileCase& c = GetParam();
    TempHome home;
    home.write(QStringLiteral("brindlecove.ini"), c.file);
    const SettingsLoad load = MergeSettingOptions(
        LoadSettingsFile(home.file(QStringLiteral("brindlecove.ini")), kTestSettingRows),
        kTestSettingRows, c.options);
    EXPECT_EQ(load.values[kProcessName], SettingValue(c.value));
    EXPECT_EQ(load.source[kProcessName], c.source);
    EXPECT_EQ(load.problems, c.problems);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, TextSetting, ::testing::Values(
    TextFileCase{"FromTheFile", "ProcessName=xmrig\n", {}, "xmrig", SettingSource::File, {}},
    TextFileCase{"PathWithSpaces", "ProcessName=/opt/my rig/x\n", {}, "/opt/my rig/x",
                 SettingSource::File, {}},
    TextFileCase{"QuotedKeepsItsComma", "ProcessName=\"a, b\"\n", {}, "a, b",
                 SettingSource::File, {}},
    TextFileCase{"OptionBeatsTheFile", "ProcessName=xmrig\n", {{kProcessName, "t-rex"}}, "t-rex",
                 SettingSource::CommandLine, {}},
    TextFileCase{"BadOptionLeavesTheFile", "ProcessName=xmrig\n",
                 {{kProcessName, "far-too-long-a-name"}}, "xmrig", SettingSource::File,
                 {"--process-name far-too-long-a-name is not a text on one line of at most 15 "
                  "characters; ignored"}},
    TextFileCase{"TooLongTakesTheDefault", "ProcessName=far-too-long-a-name\n", {}, "",
                 SettingSource::Unreadable,
                 {"brindlecove.ini: ProcessName=far-too-long-a-name is not a text on one line of at "
                  "most 15 characters; the default \"\" applies"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TextSetting, ReloadKeepsTheRunningTextItCannotRead) {
    // Passing the running values makes the load a reload. A key the file has but cannot read keeps
    // its running value, and the problem line says so. A readable key (Retries=5) takes the file's
    // value. A key the file lacks (Watch) takes its default 1, not the running 0.
    TempHome home;
    home.write(QStringLiteral("brindlecove.ini"), "ProcessName=far-too-long-a-name\nRetries=5\n");
    const std::vector<SettingValue> running{SettingValue(0), SettingValue(2),
                                            SettingValue(QStringLiteral("xmrig"))};
    const SettingsLoad load =
        LoadSettingsFile(home.file(QStringLiteral("brindlecove.ini")), kTestSettingRows, &running);
    EXPECT_EQ(load.values, (std::vector<SettingValue>{SettingValue(1), SettingValue(5),
                                                      SettingValue(QStringLiteral("xmrig"))}))
        << "Watch is not in the file: its default";
    EXPECT_EQ(load.problems,
              QStringList{QStringLiteral("brindlecove.ini: ProcessName=far-too-long-a-name is not "
                                         "a text on one line of at most 15 characters; the "
                                         "running value \"xmrig\" is kept")});
}

// A line with no = and no brackets makes the whole file unreadable, so every row takes its default
// and a single problem line names that line.
TEST(TextSetting, FileThatCannotBeReadGivesTheDefaultsWithoutASafeRow) {
    TempHome home;
    home.write(QStringLiteral("brindlecove.ini"), "ProcessName\n");
    const SettingsLoad load =
        LoadSettingsFile(home.file(QStringLiteral("brindlecove.ini")), kTestSettingRows);
    EXPECT_EQ(load.values[kProcessName], SettingValue(QString()));
    EXPECT_EQ(load.problems, QStringList{QStringLiteral(
                                 "Cannot read brindlecove.ini: line 1 is neither a key=value, a "
                                 "[section] nor a comment; the settings take their defaults")});
}

// --- The program's own table ---------------------------------------------------------------------

// config.inf's rows are the file's own keys in the order of its lines; none has an option, as the
// file is the window's. Every brindlecove.ini row has one.
TEST(SettingRows, ConfigInfRowsAreItsKeysAndTheRestHaveOptions) {
    // Row i of config.inf must carry the i-th name of kSettingKeys and no option, so reordering
    // either list breaks this loop.
    const auto config = RowsOf(SettingFile::ConfigInf);
    ASSERT_EQ(config.size(), kSettingKeys.size());
    for (std::size_t i = 0; i < config.size(); ++i) {
        EXPECT_STREQ(config[i].key, kSettingKeys[i].name);
        EXPECT_EQ(config[i].option, nullptr) << config[i].key;
        EXPECT_EQ(config[i].file, SettingFile::ConfigInf);
    }
    // Spot checks of the first row's default 180 and maximum 1270, and of the kinds at places 2
    // and 4.
    EXPECT_EQ(DefaultValue(config[0]), SettingValue(180));
    EXPECT_EQ(config[0].max, 1270);
    EXPECT_EQ(config[2].kind, ValueKind::Text);
    EXPECT_EQ(config[4].kind, ValueKind::Switch);
    // Every brindlecove.ini row needs an option pointer, and their count equals
    // kExtraSettingCount.
    const auto ini = RowsOf(SettingFile::BrindlecoveIni);
    ASSERT_EQ(ini.size(), std::size_t{kExtraSettingCount});
    for (const SettingRow& row : ini) {
        EXPECT_NE(row.option, nullptr) << row.key;
        EXPECT_EQ(row.file, SettingFile::BrindlecoveIni);
    }
    // SettingRows holds exactly the two files' rows and nothing else.
    EXPECT_EQ(SettingRows().size(), config.size() + ini.size());
}

} // namespace
