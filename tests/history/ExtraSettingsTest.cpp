#include "history/ExtraSettings.h"
#include "support/TempHome.h"

#include <QDir>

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
    IniCase{"SwitchNotTrueOrFalse", "DryRun=yes please\nNoReport=true\n",
            With(ExtraSettingId::NoReport, 1),
            {"brindlecove.ini: DryRun=yes please is not true or false; the default false applies"}},
    IniCase{"NegativeCount", "MaxRestartsPerDay=-1\n", {},
            {"brindlecove.ini: MaxRestartsPerDay=-1 is not a whole number from 0 to 1000; the "
             "default 0 applies"}},
    IniCase{"CountAboveMax", "GracefulRebootSeconds=3601\n", {},
            {"brindlecove.ini: GracefulRebootSeconds=3601 is not a whole number from 0 to 3600; "
             "the default 0 applies"}},
    IniCase{"CommaIsNotAList", "MaxRestartsPerDay=3,4\n", {},
            {"brindlecove.ini: MaxRestartsPerDay=3,4 is not a whole number from 0 to 1000; the "
             "default 0 applies"}},
    IniCase{"WrongCaseIsNamed", "dryrun=true\n", {},
            {"brindlecove.ini: \"dryrun\" is not \"DryRun\" (case matters), ignored"}},
    IniCase{"UnknownKeyInASection", "[Reset]\nDryRun=true\n", {},
            {"brindlecove.ini: unknown key \"Reset/DryRun\", ignored"}},
    IniCase{"Utf8ValueReportedAsWritten", "MaxRestartsPerDay=三\n", {},
            {"brindlecove.ini: MaxRestartsPerDay=三 is not a whole number from 0 to 1000; the "
             "default 0 applies"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ExtraSettingsFile, UnreadableFileIsReportedAndDefaultsApply) {
    TempHome home;
    // A folder by that name: unreadable as a file even to root.
    QDir().mkpath(home.file(QStringLiteral("brindlecove.ini")));
    const ExtraSettingsLoad load = LoadExtraSettings(home.file(QStringLiteral("brindlecove.ini")));
    EXPECT_EQ(load.settings, ExtraSettings{});
    EXPECT_EQ(load.problems,
              QStringList{QStringLiteral("brindlecove.ini: cannot be read; the defaults apply")});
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
    home.write(QStringLiteral("brindlecove.ini"), "MaxRestartsPerDay=2\nDryRun=maybe\n");
    const ExtraSettingsLoad load =
        MergeExtraSettings(LoadExtraSettings(path), {{ExtraSettingId::NoAutostart, "true"}});
    EXPECT_EQ(ExtraSettingsReport(path, load),
              path + QStringLiteral(
                         "\n"
                         "DryRun=false (default): resets go out\n"
                         "MaxRestartsPerDay=2 (from the file): at most 2 restarts by checks or "
                         "the schedule within 24 hours, further ones held back\n"
                         "GracefulRebootSeconds=0 (default): the reset goes out at once\n"
                         "NoAutostart=true (from --no-autostart): no autostart entry\n"
                         "NoReport=false (default): usage report sent\n"
                         "  brindlecove.ini: DryRun=maybe is not true or false; the default false "
                         "applies\n"));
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
