#include "config/ExtraSettings.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct IniCase {
    const char* name;
    QByteArray file; // empty: no file at all
    ExtraSettings expected;
    QStringList problems;
};

ExtraSettings With(ExtraSettingId id, int value, ExtraSettings base = {}) {
    base.setValue(id, value);
    return base;
}

class ExtraSettingsFileTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(ExtraSettingsFileTest, ReadsWhatTheFileSays) {
    const IniCase& c = GetParam();
    TempHome home;
    if (!c.file.isNull())
        home.write(QStringLiteral("brindlecove.ini"), c.file);
    const ExtraSettingsLoad load = LoadExtraSettings(home.file(QStringLiteral("brindlecove.ini")));
    EXPECT_EQ(load.settings, c.expected);
    EXPECT_EQ(load.problems, c.problems);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ExtraSettingsFileTest, ::testing::Values(
    IniCase{"MissingFileGivesDefaults", QByteArray(), {}, {}},
    IniCase{"EmptyFileGivesDefaults", "", {}, {}},
    IniCase{"AllFiveSet",
            "DryRun=true\nMaxRestartsPerDay=3\nGracefulRebootSeconds=120\nNoAutostart=1\n"
            "NoReport=TRUE\n",
            {true, 3, 120, true, true}, {}},
    IniCase{"GeneralSectionIsTheTopLevel", "[General]\nMaxRestartsPerDay=5\n",
            With(ExtraSettingId::MaxRestartsPerDay, 5), {}},
    IniCase{"SpacesAroundValue", "GracefulRebootSeconds = 30 \n",
            With(ExtraSettingId::GracefulRebootSeconds, 30), {}},
    IniCase{"SwitchNotASwitch", "NoReport=yes please\nDryRun=false\n", {},
            {"brindlecove.ini: NoReport=yes please is not true/false, yes/no, on/off or 1/0; the "
             "default false applies"}},
    IniCase{"NegativeCount", "MaxRestartsPerDay=-1\n", {},
            {"brindlecove.ini: MaxRestartsPerDay=-1 is not a whole number from 0 to 1000; the "
             "default 0 applies"}},
    IniCase{"CountAboveMax", "GracefulRebootSeconds=3601\n", {},
            {"brindlecove.ini: GracefulRebootSeconds=3601 is not a whole number from 0 to 3600; "
             "the default 0 applies"}},
    IniCase{"CommaIsNotAList", "MaxRestartsPerDay=3,4\n", {},
            {"brindlecove.ini: MaxRestartsPerDay=3,4 is not a whole number from 0 to 1000; the "
             "default 0 applies"}},
    IniCase{"WrongCaseIsNamed", "noReport=true\n", {},
            {"brindlecove.ini: \"noReport\" is not \"NoReport\" (case matters), ignored"}},
    IniCase{"UnknownKeyInASection", "[Reset]\nMaxRestartsPerDay=3\n", {},
            {"brindlecove.ini: unknown key \"Reset/MaxRestartsPerDay\", ignored"}},
    IniCase{"DryRunInAnotherCaseIsADryRun", "dryrun=false\n", With(ExtraSettingId::DryRun, 1),
            {"Cannot read DryRun in brindlecove.ini: the key is written \"dryrun\"; DRY RUN: no "
             "reset goes out"}},
    IniCase{"DryRunInASectionIsADryRun", "[Reset]\nDryRun=false\n",
            With(ExtraSettingId::DryRun, 1),
            {"Cannot read DryRun in brindlecove.ini: the key is written \"Reset/DryRun\"; DRY RUN: "
             "no reset goes out"}},
    // QSettings keeps the last line of a key without a word: each repeated key is said once.
    IniCase{"RepeatedKeyIsSaidOnceAndTheLastCounts",
            "MaxRestartsPerDay=3\nMaxRestartsPerDay=5\n[General]\nMaxRestartsPerDay=5\n",
            With(ExtraSettingId::MaxRestartsPerDay, 5),
            {"brindlecove.ini: MaxRestartsPerDay is set 3 times, on lines 1, 2, 4: the last one, "
             "5, is used; keep one line"}},
    IniCase{"DryRunTwiceToOneValueIsThatValue", "DryRun=true\nDryRun=yes\n",
            With(ExtraSettingId::DryRun, 1),
            {"brindlecove.ini: DryRun is set 2 times, on lines 1, 2: the last one, true, is used; "
             "keep one line"}},
    IniCase{"DryRunTwiceToTwoValuesIsADryRun", "DryRun=true\nNoReport=true\nDryRun=false\n",
            With(ExtraSettingId::NoReport, 1, With(ExtraSettingId::DryRun, 1)),
            {"Cannot read DryRun in brindlecove.ini: it is set 2 times, on lines 1, 3, not all to "
             "one value; DRY RUN: no reset goes out"}},
    IniCase{"SameKeyInAnotherSectionIsNoRepeat",
            "MaxRestartsPerDay=2\n[Reset]\nMaxRestartsPerDay=3\n",
            With(ExtraSettingId::MaxRestartsPerDay, 2),
            {"brindlecove.ini: unknown key \"Reset/MaxRestartsPerDay\", ignored"}},
    IniCase{"CommentsAndBlankLinesAreNoKeys", "; mine\n# also\n\n[General]\nDryRun=no\n", {}, {}},
    IniCase{"Utf8ValueReportedAsWritten", "MaxRestartsPerDay=三\n", {},
            {"brindlecove.ini: MaxRestartsPerDay=三 is not a whole number from 0 to 1000; the "
             "default 0 applies"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ExtraSettingsFile, UnreadableFileIsADryRunAndSaysSo) {
    TempHome home;
    // A folder by that name: unreadable as a file even to root.
    QDir().mkpath(home.file(QStringLiteral("brindlecove.ini")));
    const ExtraSettingsLoad load = LoadExtraSettings(home.file(QStringLiteral("brindlecove.ini")));
    EXPECT_EQ(load.settings, With(ExtraSettingId::DryRun, 1));
    EXPECT_EQ(load.problems, QStringList{QStringLiteral(
                                 "Cannot read brindlecove.ini: not a regular file; DRY RUN: "
                                 "no reset goes out, the other settings take their "
                                 "defaults")});
}

// --- The spellings of a switch -------------------------------------------------------------------

struct SpellingCase {
    const char* name;
    const char* word;
    bool on;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(SwitchSpelling, EverySwitchReadsIt) {
    const SpellingCase& c = GetParam();
    TempHome home;
    const QByteArray word(c.word);
    home.write(QStringLiteral("brindlecove.ini"),
               "DryRun=" + word + "\nNoAutostart=" + word + "\nNoReport=" + word + "\n");
    const ExtraSettingsLoad load = LoadExtraSettings(home.file(QStringLiteral("brindlecove.ini")));
    EXPECT_EQ(load.settings, (ExtraSettings{c.on, 0, 0, c.on, c.on}));
    EXPECT_EQ(load.problems, QStringList{});
    EXPECT_EQ(ParseExtraValue(ExtraKey(ExtraSettingId::DryRun), QString::fromLatin1(c.word)),
              std::optional<int>(c.on));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Words, SwitchSpelling, ::testing::Values(
    SpellingCase{"true", "true", true}, SpellingCase{"TRUE", "TRUE", true},
    SpellingCase{"True", "True", true}, SpellingCase{"yes", "yes", true},
    SpellingCase{"YES", "YES", true}, SpellingCase{"on", "on", true},
    SpellingCase{"On", "On", true}, SpellingCase{"one", "1", true},
    SpellingCase{"false", "false", false}, SpellingCase{"FALSE", "FALSE", false},
    SpellingCase{"no", "no", false}, SpellingCase{"No", "No", false},
    SpellingCase{"off", "off", false}, SpellingCase{"OFF", "OFF", false},
    SpellingCase{"zero", "0", false}, SpellingCase{"blanksAround", " yes ", true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- A DryRun that cannot be read is a dry run ---------------------------------------------------

struct MalformedCase {
    const char* name;
    std::function<void(TempHome&)> write;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedIni : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedIni, NeverTurnsRealResetsOn) {
    TempHome home;
    GetParam().write(home);
    const QString path = home.file(QStringLiteral("brindlecove.ini"));
    const ExtraSettingsLoad load = LoadExtraSettings(path);
    EXPECT_TRUE(load.settings.dryRun) << load.problems.join(u'\n').toStdString();
    EXPECT_EQ(load.source[0], ExtraSettingSource::Unreadable);
    // Said as an error: the journal's priority 3 goes by this start.
    ASSERT_FALSE(
        load.problems.filter(QRegularExpression(QStringLiteral("^Cannot read "))).isEmpty())
        << load.problems.join(u'\n').toStdString();
    EXPECT_TRUE(ExtraSettingsReport(path, load)
                    .contains(QStringLiteral("DryRun=true (cannot be read): DRY RUN")));

    // A reload fails safe as start-up does: running real resets do not outlive such a file.
    for (const bool running : {true, false}) {
        ExtraSettings before;
        before.dryRun = running;
        const ExtraSettingsLoad again = LoadExtraSettings(path, &before);
        EXPECT_TRUE(again.settings.dryRun) << "running " << running;
        EXPECT_EQ(again.source[0], ExtraSettingSource::Unreadable);
    }
}

MalformedCase Ini(const char* name, QByteArray bytes) {
    return {name,
            [bytes](TempHome& home) { home.write(QStringLiteral("brindlecove.ini"), bytes); }};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, MalformedIni, ::testing::Values(
    Ini("aWord", "DryRun=maybe\n"),
    Ini("empty", "DryRun=\n"),
    Ini("twoWords", "DryRun=yes please\n"),
    Ini("cutShort", "DryRun=tru\n"),
    Ini("two", "DryRun=2\n"),
    Ini("minusOne", "DryRun=-1\n"),
    Ini("aList", "DryRun=true,false\n"),
    Ini("doubleEquals", "DryRun==true\n"),
    Ini("hex", "DryRun=0x1\n"),
    Ini("anotherLanguage", "DryRun=oui\n"),
    Ini("smallLetters", "dryrun=true\n"),
    Ini("capitals", "DRYRUN=false\n"),
    Ini("inASection", "[Reset]\nDryRun=false\n"),
    Ini("twiceOnceMisspelt", "DryRun=false\ndryRun=true\n"),
    Ini("twiceFalseLast", "DryRun=true\nDryRun=false\n"),
    Ini("twiceTrueLast", "DryRun=false\nDryRun=true\n"),
    Ini("twiceOnceInGeneral", "DryRun=true\n[General]\nDryRun=off\n"),
    Ini("withoutEquals", "DryRun\n"),
    Ini("utf16", QByteArray("\xFF\xFE" "D\0r\0y\0R\0u\0n\0=\0f\0a\0l\0s\0e\0\n\0", 28)),
    Ini("latin1", "DryRun=false\nMaxRestartsPerDay=2 # d\xE9j\xE0\n"),
    Ini("nulByte", QByteArray("DryRun=false\n\0\n", 15)),
    Ini("tooLarge", QByteArray(70 * 1024, ';') + "\nDryRun=false\n"),
    MalformedCase{"aFolder",
                  [](TempHome& h) { QDir().mkpath(h.file(QStringLiteral("brindlecove.ini"))); }},
    MalformedCase{"danglingLink",
                  [](TempHome& h) {
                      QFile::link(h.file(QStringLiteral("nowhere")),
                                  h.file(QStringLiteral("brindlecove.ini")));
                  }},
    MalformedCase{"theDeviceThatNeverEnds",
                  [](TempHome& h) {
                      QFile::link(QStringLiteral("/dev/zero"),
                                  h.file(QStringLiteral("brindlecove.ini")));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ExtraSettingsReload, KeepsTheRunningValueOfWhatItCannotReadButADryRunFailsSafe) {
    TempHome home;
    const QString path = home.file(QStringLiteral("brindlecove.ini"));
    home.write(QStringLiteral("brindlecove.ini"),
               "DryRun=yes\nMaxRestartsPerDay=lots\nGracefulRebootSeconds=30\n");
    const ExtraSettings running{false, 2, 0, false, true};
    const ExtraSettingsLoad load = LoadExtraSettings(path, &running);
    EXPECT_EQ(load.settings, (ExtraSettings{true, 2, 30, false, false}))
        << "NoReport is not in the file: its default";
    EXPECT_EQ(load.problems,
              QStringList{QStringLiteral("brindlecove.ini: MaxRestartsPerDay=lots is not a whole "
                                         "number from 0 to 1000; the running value 2 is kept")});

    QFile::remove(path);
    QDir().mkpath(path);
    const ExtraSettingsLoad unreadable = LoadExtraSettings(path, &running);
    EXPECT_EQ(unreadable.settings, With(ExtraSettingId::DryRun, 1, running));
    EXPECT_EQ(unreadable.problems,
              QStringList{QStringLiteral("Cannot read brindlecove.ini: not a regular file; DRY "
                                         "RUN: no reset goes out, the other running settings are "
                                         "kept")});
}

TEST(ExtraSettingsMerge, AnOptionBeatsTheFileAndABadOptionLeavesTheFileValue) {
    TempHome home;
    home.write(QStringLiteral("brindlecove.ini"),
               "DryRun=true\nMaxRestartsPerDay=3\nGracefulRebootSeconds=60\n");
    const ExtraSettingsLoad merged =
        MergeExtraSettings(LoadExtraSettings(home.file(QStringLiteral("brindlecove.ini"))),
                           {{ExtraSettingId::DryRun, QStringLiteral("false")},
                            {ExtraSettingId::MaxRestartsPerDay, QStringLiteral("lots")},
                            {ExtraSettingId::NoReport, QStringLiteral("true")}});
    EXPECT_EQ(merged.settings, (ExtraSettings{false, 3, 60, false, true}));
    EXPECT_EQ(merged.source[0], ExtraSettingSource::CommandLine);
    EXPECT_EQ(merged.source[1], ExtraSettingSource::File);
    EXPECT_EQ(merged.source[3], ExtraSettingSource::Default);
    EXPECT_EQ(merged.problems,
              QStringList{QStringLiteral(
                  "--max-restarts-per-day lots is not a whole number from 0 to 1000; ignored")});
}

TEST(ExtraSettingsReport, SaysEachValueItsSourceAndTheProblems) {
    TempHome home;
    const QString path = home.file(QStringLiteral("brindlecove.ini"));
    home.write(QStringLiteral("brindlecove.ini"),
               "MaxRestartsPerDay=2\nDryRun=maybe\nMinerToken=tok-51c0\nPidFile=/run/miner.pid\n");
    const ExtraSettingsLoad load =
        MergeExtraSettings(LoadExtraSettings(path), {{ExtraSettingId::NoAutostart, "true"}});
    EXPECT_EQ(load.settings.minerToken, QStringLiteral("tok-51c0"));
    EXPECT_EQ(ExtraSettingsReport(path, load),
              path + QStringLiteral(
                         "\n"
                         "DryRun=true (cannot be read): DRY RUN: no reset goes out, the run "
                         "log says what would have restarted the PC\n"
                         "MaxRestartsPerDay=2 (from the file): at most 2 restarts by checks or "
                         "the schedule within 24 hours, further ones held back\n"
                         "GracefulRebootSeconds=0 (default): the reset goes out at once\n"
                         "NoAutostart=true (from --no-autostart): no autostart entry\n"
                         "NoReport=false (default): usage report as Report and the program "
                         "decide\n"
                         "Report=false (default): the service sends nothing; the window still "
                         "does (unless NoReport)\n"
                         "Language= (default): the window Chinese, the service the system "
                         "locale's\n"
                         "MinerUrl=\"\" (default): the miner's hashrate is not watched\n"
                         "MinerValue=\"\" (default)\n"
                         "MinerMinimum=\"\" (default): any hashrate above 0 passes\n"
                         "MinerFailures=3 (default): 3 failures in a row restart the PC\n"
                         "MinerToken=(set, not shown) (from the file)\n"
                         "ProcessName=\"\" (default): not watched\n"
                         "PidFile=\"/run/miner.pid\" (from the file): the process whose number "
                         "/run/miner.pid holds must run\n"
                         "CardOffBusIsLost=true (default): a video card fallen off the bus "
                         "counts as lost\n"
                         "MinerRestartUnit=\"\" (default): no miner restart by systemd\n"
                         "MinerRestartCommand=\"\" (default): no miner restart by a command\n"
                         "MinerRestartGraceSeconds=120 (default): after a miner restart the "
                         "process and hashrate checks count again 120 s later\n"
                         "MetricsFile=\"\" (default): no metrics file\n"
                         "MetricsListen=\"\" (default): no metrics port\n"
                         "  Cannot read DryRun=maybe in brindlecove.ini: a switch is true/false, "
                         "yes/no, on/off or 1/0; DRY RUN: no reset goes out\n"))
        << ExtraSettingsReport(path, load).toStdString();
}

TEST(ExtraSettingsReport, MissingFileSaysTheDefaultsApply) {
    const QString report = ExtraSettingsReport(QStringLiteral("/nonexistent/brindlecove.ini"), {});
    EXPECT_TRUE(report.startsWith(
        QStringLiteral("/nonexistent/brindlecove.ini (not found: the defaults apply)\n")));
}

TEST(ExtraSettingsPath, IsBesideConfigInf) {
    EXPECT_EQ(ExtraSettingsPath(QStringLiteral("/opt/bc/config.inf")),
              QStringLiteral("/opt/bc/brindlecove.ini"));
}

} // namespace
