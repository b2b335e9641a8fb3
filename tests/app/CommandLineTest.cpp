/*
 * Tests how command-line arguments become a CommandLine and how MakeEnvironment turns that, a
 * variable lookup and ProgramFacts into the Environment the program runs with, for both the Window
 * and the Service face. Each test parses a list through Parse. It then either checks the parsed
 * fields, or passes them with a lambda that answers chosen variable names and with TempHome
 * folders to MakeEnvironment. Wrong lines are checked as parameterised cases that must end in an
 * exit with code 2. The environment tests cover option-over-variable precedence, the vendor host
 * and report switch, config and state folders, and the language taken from the locale.
 */
#include "app/CommandLine.h"
#include "app/ProgramEnvironment.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// Puts a program path in front as the first argument, so each test lists only its options, in the
// order ParseCommandLine receives them in a real run.
CommandLine Parse(Face face, QStringList arguments) {
    arguments.prepend(QStringLiteral("/usr/bin/prog"));
    return ParseCommandLine(face, arguments);
}

// Mixes the "--option value" and "--option=value" forms, and the same options must come out the
// same under either face.
TEST(CommandLine, OptionsAreReadForBothFaces) {
    for (Face face : {Face::Window, Face::Service}) {
        const CommandLine line =
            Parse(face, {"--home", "/h", "--serial-ports", "/dev/a,/dev/b", "--sysfs=/s", "--devfs",
                         "/d", "--procfs", "/p", "--language", "en"});
        EXPECT_EQ(line.action, CommandLine::Action::Run);
        EXPECT_EQ(line.home, QStringLiteral("/h"));
        EXPECT_EQ(line.serialPorts, QStringLiteral("/dev/a,/dev/b"));
        EXPECT_EQ(line.sysfsRoot, QStringLiteral("/s"));
        EXPECT_EQ(line.devfsRoot, QStringLiteral("/d"));
        EXPECT_EQ(line.procfsRoot, QStringLiteral("/p"));
        EXPECT_EQ(line.language, std::uint8_t{0});
        EXPECT_FALSE(line.checkConfig);
    }
    EXPECT_EQ(Parse(Face::Window, {"--language", "zh"}).language, std::uint8_t{1});
    // Without --language the optional stays empty, which leaves the choice to MakeEnvironment (see
    // LanguageFromLocale).
    EXPECT_FALSE(Parse(Face::Window, {}).language.has_value());
    // Each of these switches is checked in the face that accepts it; the Service rejects
    // --no-webview and the Window rejects --keepalive in the wrong-line cases.
    EXPECT_TRUE(Parse(Face::Window, {"--no-webview"}).noWebView);
    EXPECT_TRUE(Parse(Face::Service, {"--check-config"}).checkConfig);
}

TEST(CommandLine, KeepaliveReachesTheServicesCore) {
    // The lookup answers no variable with a null string, so only the option decides the mode:
    // --keepalive gives Keepalive, and nothing gives Watch.
    const auto mode = [](const QStringList& arguments) {
        return MakeEnvironment(Face::Service, Parse(Face::Service, arguments),
                               [](const char*) { return QString(); },
                               {QStringLiteral("/nowhere"), {}, {}})
            .mode;
    };
    EXPECT_EQ(mode({"--keepalive"}), RunMode::Keepalive);
    EXPECT_EQ(mode({}), RunMode::Watch);
}

// The miner's process by the command line alone: the texts reach the settings the check reads.
TEST(CommandLine, MinerProcessOptionsForBothFaces) {
    // The process name and pid file travel as text overrides keyed by ExtraSettingId, in the order
    // given, and become settings only when merged.
    for (Face face : {Face::Window, Face::Service}) {
        const CommandLine line =
            Parse(face, {"--process-name", "xmrig", "--pid-file=/run/xmrig.pid"});
        EXPECT_EQ(line.action, CommandLine::Action::Run);
        EXPECT_EQ(line.extra,
                  (ExtraOverrides{{ExtraSettingId::ProcessName, QStringLiteral("xmrig")},
                                  {ExtraSettingId::PidFile, QStringLiteral("/run/xmrig.pid")}}));
        // Merged over empty stored settings, the override texts alone fill processName and
        // pidFile.
        const ExtraSettings settings = MergeExtraSettings({}, line.extra).settings;
        EXPECT_EQ(settings.processName, QStringLiteral("xmrig"));
        EXPECT_EQ(settings.pidFile, QStringLiteral("/run/xmrig.pid"));
    }
}

TEST(CommandLine, RestartSettingsAndHistoryForBothFaces) {
    for (Face face : {Face::Window, Face::Service}) {
        // Shows three kinds of option: --dry-run takes no value and is recorded as the text
        // "true", the two numbers stay the texts "3" and "30", and --history sets its own field
        // rather than an override.
        const CommandLine line = Parse(face, {"--dry-run", "--max-restarts-per-day", "3",
                                              "--graceful-reboot-seconds=30", "--history"});
        EXPECT_EQ(line.action, CommandLine::Action::Run);
        EXPECT_TRUE(line.history);
        EXPECT_EQ(line.extra,
                  (ExtraOverrides{{ExtraSettingId::DryRun, QStringLiteral("true")},
                                  {ExtraSettingId::MaxRestartsPerDay, QStringLiteral("3")},
                                  {ExtraSettingId::GracefulRebootSeconds, QStringLiteral("30")}}));
        // MakeEnvironment copies the overrides unchanged into extraOptions for the client to
        // apply.
        const Environment env = MakeEnvironment(face, line, [](const char*) { return QString(); },
                                                {QStringLiteral("/nowhere"), {}, {}});
        EXPECT_EQ(env.extraOptions, line.extra) << "the options reach the client";
    }
    // On by default, so its option takes the value that turns it off.
    EXPECT_EQ(Parse(Face::Service, {"--card-off-bus-is-lost", "false"}).extra,
              (ExtraOverrides{{ExtraSettingId::CardOffBusIsLost, QStringLiteral("false")}}));
    // "yes" is kept as the user wrote it; "maybe" is rejected (OffBusIsASwitch), so the parser
    // checks the word but does not normalise it.
    EXPECT_EQ(Parse(Face::Window, {"--card-off-bus-is-lost=yes"}).extra,
              (ExtraOverrides{{ExtraSettingId::CardOffBusIsLost, QStringLiteral("yes")}}));
    // With no options there are no overrides at all, so stored settings are not replaced by
    // defaults.
    const CommandLine none = Parse(Face::Service, {});
    EXPECT_FALSE(none.history);
    EXPECT_TRUE(none.extra.isEmpty()) << "brindlecove.ini decides";
}

// One wrong command line: name is the test's name, and says is a fragment the error text must
// contain.
struct WrongCase {
    const char* name;
    Face face;
    QStringList arguments;
    const char* says;
};

// Lets googletest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const WrongCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongCommandLine : public ::testing::TestWithParam<WrongCase> {};

// Every wrong line gives Exit with code 2, writes nothing to standard output, names its cause in
// the error, and ends with the hint that points to --help.
TEST_P(WrongCommandLine, ExitsWithTwoAndSaysWhyOnStandardError) {
    const CommandLine line = Parse(GetParam().face, GetParam().arguments);
    EXPECT_EQ(line.action, CommandLine::Action::Exit);
    EXPECT_EQ(line.exitCode, 2);
    EXPECT_TRUE(line.output.isEmpty());
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(GetParam().says)))
        << line.error.toStdString();
    EXPECT_TRUE(line.error.endsWith(QStringLiteral("--help'.\n")));
}

// The empty prefix and the name lambda make each case's name its test name, so names must stay
// unique and valid identifiers. For example, GraceBeyondAnHour gives 3601, one past the allowed
// 3600, and expects "from 0 to 3600, not '3601'".
INSTANTIATE_TEST_SUITE_P(
    , WrongCommandLine,
    ::testing::Values(
        WrongCase{"UnknownOption", Face::Window, {"--frobnicate"}, "frobnicate"},
        WrongCase{"ServiceHasNoWebView", Face::Service, {"--no-webview"}, "no-webview"},
        WrongCase{"WindowHasNoKeepalive", Face::Window, {"--keepalive"}, "keepalive"},
        WrongCase{"LanguageOutsideTheTwo", Face::Service, {"--language", "de"}, "'de'"},
        WrongCase{"HomeWithoutItsFolder", Face::Window, {"--home"}, "home"},
        WrongCase{"StrayArgument", Face::Service, {"config.inf"}, "'config.inf'"},
        WrongCase{"BudgetNotANumber", Face::Service, {"--max-restarts-per-day", "x"}, "'x'"},
        WrongCase{"GraceBeyondAnHour",
                  Face::Window,
                  {"--graceful-reboot-seconds", "3601"},
                  "from 0 to 3600, not '3601'"},
        WrongCase{"DryRunTakesNoValue", Face::Service, {"--dry-run=yes"}, "dry-run"},
        WrongCase{"OffBusIsASwitch", Face::Service, {"--card-off-bus-is-lost", "maybe"}, "'maybe'"},
        WrongCase{"OffBusNeedsItsValue", Face::Window, {"--card-off-bus-is-lost"}, "card-off-bus"}),
    [](const auto& info) { return std::string(info.param.name); });

// An administrator runs the service's --check-config without a file: it checks the files the
// installed service reads, and makes no folder in the caller's home; the window checks its own.
TEST(ProgramEnvironment, ServiceCheckConfigChecksTheInstalledFilesAndMakesNothing) {
    // user stands for the caller's home, and etc for the folder of the installed service's files,
    // passed as the fourth ProgramFacts member.
    TempHome user;
    TempHome etc;
    // The brindlecove.ini in etc is what lets the service treat etc as an installed copy; it is
    // removed further down to show the fallback.
    etc.write(QStringLiteral("brindlecove.ini"), "DryRun=false\n");
    // Only HOME is answered; every other variable reads as not set.
    const VariableLookup lookup = [&user](const char* name) {
        return qstrcmp(name, "HOME") == 0 ? user.path() : QString();
    };
    const ProgramFacts facts{QStringLiteral("/usr/bin"), QStringLiteral("/usr/bin/brindlecoved"),
                             QStringLiteral("rig7"), etc.path()};
    // Lists everything in the home, hidden entries included, so a created .config folder would
    // show.
    const auto made = [&user] {
        return QDir(user.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QString own = user.file(QStringLiteral(".config/brindlecove/config.inf"));

    // The service with --check-config and no file reads config.inf from the installed folder and
    // marks it read-only.
    const Environment service =
        MakeEnvironment(Face::Service, Parse(Face::Service, {"--check-config"}), lookup, facts);
    EXPECT_EQ(service.configFile, etc.file(QStringLiteral("config.inf")));
    EXPECT_TRUE(service.configReadOnly);
    // The window ignores the installed files and checks its own config.inf under the home's XDG
    // config folder.
    EXPECT_EQ(MakeEnvironment(Face::Window, Parse(Face::Window, {"--check-config"}), lookup, facts)
                  .configFile,
              own);
    EXPECT_EQ(MakeEnvironment(Face::Service,
                              Parse(Face::Service, {"--check-config", "--home", user.path()}),
                              lookup, facts)
                  .configFile,
              user.file(QStringLiteral("config.inf")))
        << "a home given is the one checked";
    // With brindlecove.ini gone, the service no longer sees an installed copy and falls back to
    // the home's own file.
    QFile::remove(etc.file(QStringLiteral("brindlecove.ini")));
    EXPECT_EQ(
        MakeEnvironment(Face::Service, Parse(Face::Service, {"--check-config"}), lookup, facts)
            .configFile,
        own)
        << "no installed files: its own";
    // None of the four check-config calls above created anything in the home. This check must come
    // before the plain run below, which creates the folders.
    EXPECT_EQ(made(), QStringList{});
    // A run does make them.
    MakeEnvironment(Face::Service, Parse(Face::Service, {}), lookup, facts);
    EXPECT_FALSE(made().isEmpty());
}

// Each option beats its variable; a variable alone still counts.
TEST(ProgramEnvironment, OptionBeatsItsVariable) {
    // program is both the BRINDLECOVE_HOME value and the program folder, so a config.inf found
    // there must come from one of them.
    TempHome program;
    TempHome given;
    const QMap<QString, QString> variables{
        {"BRINDLECOVE_HOME", program.path()}, {"BRINDLECOVE_SERIAL_PORTS", "/dev/var"},
        {"BRINDLECOVE_SYSFS", "/var-sys"},    {"BRINDLECOVE_DEVFS", "/var-dev"},
        {"BRINDLECOVE_PROCFS", "/var-proc"},  {"BRINDLECOVE_VENDOR_HOST", "vendor:81"},
        {"BRINDLECOVE_NO_WEBVIEW", "1"}};
    const VariableLookup lookup = [&variables](const char* name) {
        return variables.value(QString::fromLatin1(name));
    };
    // Three members given; the folder for installed files is left at its default.
    const ProgramFacts facts{program.path(), program.file("brindlecove"), "rig7"};

    // With no options every value comes from its variable; BRINDLECOVE_NO_WEBVIEW set to "1" turns
    // noWebView on.
    const Environment fromVariables =
        MakeEnvironment(Face::Window, Parse(Face::Window, {}), lookup, facts);
    EXPECT_EQ(fromVariables.configFile, program.file("config.inf"));
    EXPECT_EQ(fromVariables.serialPorts, QStringLiteral("/dev/var"));
    EXPECT_EQ(fromVariables.sysfsRoot, QStringLiteral("/var-sys"));
    EXPECT_EQ(fromVariables.devfsRoot, QStringLiteral("/var-dev"));
    EXPECT_EQ(fromVariables.procfsRoot, QStringLiteral("/var-proc"));
    EXPECT_EQ(fromVariables.vendorHost, QStringLiteral("vendor:81"));
    EXPECT_TRUE(fromVariables.noWebView);
    EXPECT_EQ(fromVariables.language, 1) << "Chinese stays the default";
    EXPECT_EQ(fromVariables.executablePath, program.file("brindlecove"));
    EXPECT_FALSE(fromVariables.headless);

    // Each option replaces its variable: --home moves both config.inf and RunLog.txt into the
    // given folder, and --language en gives 0.
    const Environment fromOptions =
        MakeEnvironment(Face::Window,
                        Parse(Face::Window, {"--home", given.path(), "--serial-ports", "/dev/opt",
                                             "--sysfs", "/opt-sys", "--devfs", "/opt-dev",
                                             "--procfs", "/opt-proc", "--language", "en"}),
                        lookup, facts);
    EXPECT_EQ(fromOptions.configFile, given.file("config.inf"));
    EXPECT_EQ(fromOptions.runLogFile, given.file("RunLog.txt"));
    EXPECT_EQ(fromOptions.serialPorts, QStringLiteral("/dev/opt"));
    EXPECT_EQ(fromOptions.sysfsRoot, QStringLiteral("/opt-sys"));
    EXPECT_EQ(fromOptions.devfsRoot, QStringLiteral("/opt-dev"));
    EXPECT_EQ(fromOptions.procfsRoot, QStringLiteral("/opt-proc"));
    EXPECT_EQ(fromOptions.language, 0);

    // The service runs headless and records no executable path to write into an autostart entry.
    const Environment service =
        MakeEnvironment(Face::Service, Parse(Face::Service, {}), lookup, facts);
    EXPECT_TRUE(service.headless);
    EXPECT_TRUE(service.executablePath.isEmpty()) << "systemd starts the service, not autostart";
}

struct ReportCase {
    const char* name;
    QStringList arguments;
    std::optional<QString> vendorVariable; // nullopt: not set at all
    bool noReport;
    const char* vendorHost;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportSwitch : public ::testing::TestWithParam<ReportCase> {};

// Set to nothing is not the same as not set: the first switches the report off.
TEST_P(ReportSwitch, OptionAndVariableDecideTheVendorHost) {
    // A case supplies the arguments, the vendor variable's state, and the expected noReport and
    // vendorHost.
    const ReportCase& c = GetParam();
    TempHome program;
    // The lookup returns the case's text, even an empty one, only for the vendor variable and only
    // when the case sets it; anything else is a null string. This is what separates "set to
    // nothing" from "not set".
    const VariableLookup lookup = [&c](const char* name) {
        return QLatin1String(name) == QLatin1String("BRINDLECOVE_VENDOR_HOST") && c.vendorVariable
                   ? *c.vendorVariable
                   : QString();
    };
    // Both faces must reach the same report decision.
    for (Face face : {Face::Window, Face::Service}) {
        const Environment env = MakeEnvironment(face, Parse(face, c.arguments), lookup,
                                                {program.path(), program.file("p"), "rig7"});
        EXPECT_EQ(env.noReport, c.noReport);
        EXPECT_EQ(env.vendorHost, QString::fromLatin1(c.vendorHost));
    }
}

// Not set gives the compiled-in BRINDLECOVE_VENDOR_HOST with reports on; set to empty turns
// reports off with no host; --no-report turns them off and clears the host, even over a variable
// naming one.
INSTANTIATE_TEST_SUITE_P(
    , ReportSwitch,
    ::testing::Values(
        ReportCase{"NotSetMeansTheBuiltInHost", {}, std::nullopt, false, BRINDLECOVE_VENDOR_HOST},
        ReportCase{"SetToAHost", {}, QStringLiteral("vendor:81"), false, "vendor:81"},
        ReportCase{"SetToNothingMeansNone", {}, QStringLiteral(""), true, ""},
        ReportCase{"OptionBeatsAHost", {"--no-report"}, QStringLiteral("vendor:81"), true, ""},
        ReportCase{"OptionAlone", {"--no-report"}, std::nullopt, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// main's lookup keeps the difference that the vendor host depends on.
TEST(ProgramEnvironment, ProcessVariableSetToNothingIsEmptyNotNull) {
    // qputenv with an empty value leaves the variable present but empty, which EnvironmentVariable
    // must keep apart from an unset one (null).
    qputenv("BRINDLECOVE_TEST_EMPTY", "");
    qunsetenv("BRINDLECOVE_TEST_UNSET");
    qputenv("BRINDLECOVE_TEST_SET", "a:1");
    EXPECT_FALSE(EnvironmentVariable("BRINDLECOVE_TEST_EMPTY").isNull());
    EXPECT_TRUE(EnvironmentVariable("BRINDLECOVE_TEST_EMPTY").isEmpty());
    EXPECT_TRUE(EnvironmentVariable("BRINDLECOVE_TEST_UNSET").isNull());
    EXPECT_EQ(EnvironmentVariable("BRINDLECOVE_TEST_SET"), QStringLiteral("a:1"));
    // Removes the variables again so that no later test in the process sees them.
    qunsetenv("BRINDLECOVE_TEST_EMPTY");
    qunsetenv("BRINDLECOVE_TEST_SET");
}

// Root can write /usr/bin, yet an installed copy keeps its files in the XDG folders there too.
TEST(ProgramEnvironment, SystemProgramFolderIsNeverAPortableCopy) {
    // Only HOME is answered, so the config path can only be built from the home's XDG default.
    TempHome user;
    const QMap<QString, QString> variables{{"HOME", user.path()}};
    const VariableLookup lookup = [&variables](const char* name) {
        return variables.value(QString::fromLatin1(name));
    };
    // Covers a trailing slash too; each system folder must give the home's
    // .config/brindlecove/config.inf, never a file beside the program.
    for (const char* folder : {"/usr/bin", "/usr/local/bin/", "/bin"}) {
        const Environment env =
            MakeEnvironment(Face::Window, Parse(Face::Window, {}), lookup,
                            {folder, QString::fromLatin1(folder) + "/p", "rig7"});
        EXPECT_EQ(env.configFile, user.file(".config/brindlecove/config.inf")) << folder;
    }
}

// The service writes no autostart entry anyway; the option is taken by both all the same.
TEST(ProgramEnvironment, NoAutostartIsTakenByBothFaces) {
    // --no-autostart sets noAutostart in either face, and leaving it out keeps it false.
    TempHome program;
    for (Face face : {Face::Window, Face::Service}) {
        const Environment env = MakeEnvironment(face, Parse(face, {"--no-autostart"}),
                                                [](const char*) { return QString(); },
                                                {program.path(), program.file("p"), "rig7"});
        EXPECT_TRUE(env.noAutostart);
        EXPECT_FALSE(MakeEnvironment(face, Parse(face, {}), [](const char*) { return QString(); },
                                     {program.path(), program.file("p"), "rig7"})
                         .noAutostart);
    }
}

// An installed copy: the program folder cannot be written and holds no config.inf. A folder that
// is not there stands for it, since root may write into any folder that is.
TEST(ProgramEnvironment, InstalledCopyMakesItsXdgFolders) {
    // The program folder lies inside the temporary home but is never created, so it has no
    // config.inf.
    TempHome user;
    const QString program = user.file("usr/bin");
    // XDG_STATE_HOME is set, so the run log goes under state/brindlecove instead of the default
    // state path.
    const QMap<QString, QString> variables{{"HOME", user.path()},
                                           {"XDG_STATE_HOME", user.file("state")}};
    const Environment env = MakeEnvironment(
        Face::Service, Parse(Face::Service, {}),
        [&variables](const char* name) { return variables.value(QString::fromLatin1(name)); },
        {program, program + "/brindlecoved", "rig7"});
    EXPECT_EQ(env.configFile, user.file(".config/brindlecove/config.inf"));
    EXPECT_EQ(env.runLogFile, user.file("state/brindlecove/RunLog.txt"));
    // A normal run creates both the config and the state folder.
    EXPECT_TRUE(QFileInfo(user.file(".config/brindlecove")).isDir());
    EXPECT_TRUE(QFileInfo(user.file("state/brindlecove")).isDir());
}

// --config: the settings from the administrator's folder, never made or written; the run log and
// the history stay at home (or in the XDG state folder without a home).
TEST(ProgramEnvironment, ConfigFolderHoldsTheSettingsAndHomeTheState) {
    // settings is never created; the last check in the loop proves that MakeEnvironment did not
    // create it either.
    TempHome user;
    const QString settings = user.file("etc/brindlecove"); // not there: nothing makes it
    // Run once with --home and once without, to show where state goes in each case.
    for (const bool withHome : {true, false}) {
        QStringList arguments{"--config", settings};
        if (withHome)
            arguments << "--home" << user.path();
        const QMap<QString, QString> variables{{"HOME", user.path()},
                                               {"XDG_STATE_HOME", user.file("state")}};
        const Environment env = MakeEnvironment(
            Face::Service, Parse(Face::Service, arguments),
            [&variables](const char* name) { return variables.value(QString::fromLatin1(name)); },
            {user.file("usr/bin"), user.file("usr/bin/brindlecoved"), "rig7"});
        EXPECT_TRUE(env.configReadOnly);
        EXPECT_EQ(env.configFile, user.file("etc/brindlecove/config.inf"));
        // With --home, the run log and env.home are that folder; without it, they are
        // XDG_STATE_HOME/brindlecove.
        const QString state = withHome ? user.path() : user.file("state/brindlecove");
        EXPECT_EQ(env.runLogFile, state + "/RunLog.txt");
        EXPECT_EQ(env.home, state) << "the history goes beside the run log";
        EXPECT_FALSE(QFileInfo::exists(settings)) << withHome;
    }
    // Without --config, --home alone gives a writable config.
    EXPECT_FALSE(MakeEnvironment(Face::Service, Parse(Face::Service, {"--home", user.path()}),
                                 [](const char*) { return QString(); },
                                 {user.path(), user.file("p"), "rig7"})
                     .configReadOnly);
}

// Every argument after --check-config is taken as a file to check, hidden names included, in the
// given order.
TEST(CommandLine, CheckConfigTakesTheFilesAfterIt) {
    for (Face face : {Face::Window, Face::Service}) {
        const CommandLine line = Parse(face, {"--check-config", "/tmp/.a1", "b.ini"});
        EXPECT_EQ(line.action, CommandLine::Action::Run);
        EXPECT_TRUE(line.checkConfig);
        EXPECT_EQ(line.checkFiles, (QStringList{"/tmp/.a1", "b.ini"}));
        // With no files after it, the list is empty and the program's own configuration is
        // checked.
        EXPECT_TRUE(Parse(face, {"--check-config"}).checkFiles.isEmpty()) << "the program's own";
    }
}

struct LocaleCase {
    const char* name;
    Face face;
    QStringList arguments;
    QMap<QString, QString> variables;
    int language; // 1 Chinese, 0 English
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class LanguageFromLocale : public ::testing::TestWithParam<LocaleCase> {};

// The service speaks the system's language; the window keeps Chinese; --language beats both.
TEST_P(LanguageFromLocale, ServiceFollowsLcAllThenLcMessagesThenLang) {
    // Each case gives a face, extra arguments, the variables set, and the expected language (1 or
    // 0).
    const LocaleCase& c = GetParam();
    TempHome home;
    // --home goes before the case's arguments, so the config and state stay in the temporary
    // folder.
    const Environment env =
        MakeEnvironment(c.face, Parse(c.face, QStringList{"--home", home.path()} + c.arguments),
                        [&c](const char* name) {
                            // A variable listed with an empty value is returned as an empty,
                            // non-null string, as a real environment would give. The
                            // EmptyLcAllIsUnset case relies on this: an empty LC_ALL is skipped
                            // and LANG decides.
                            return c.variables.contains(QString::fromLatin1(name))
                                       ? c.variables.value(QString::fromLatin1(name))
                                       : QString();
                        },
                        {home.path(), home.file("p"), "rig7"});
    // The service checks LC_ALL, then LC_MESSAGES, then LANG. zh, zh_CN and zh_TW give 1, while
    // English, German, C or nothing set give 0. The window stays 1 unless --language says
    // otherwise.
    EXPECT_EQ(env.language, c.language);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, LanguageFromLocale, ::testing::Values(
    LocaleCase{"ChineseLang", Face::Service, {}, {{"LANG", "zh_CN.UTF-8"}}, 1},
    LocaleCase{"TaiwanLang", Face::Service, {}, {{"LANG", "zh_TW.UTF-8"}}, 1},
    LocaleCase{"BareZh", Face::Service, {}, {{"LANG", "zh"}}, 1},
    LocaleCase{"EnglishLang", Face::Service, {}, {{"LANG", "en_US.UTF-8"}}, 0},
    LocaleCase{"GermanLang", Face::Service, {}, {{"LANG", "de_DE.UTF-8"}}, 0},
    LocaleCase{"CLocale", Face::Service, {}, {{"LANG", "C.UTF-8"}}, 0},
    LocaleCase{"NothingSet", Face::Service, {}, {}, 0},
    LocaleCase{"LcAllBeatsLang", Face::Service, {}, {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, 0},
    LocaleCase{"LcMessagesBeatsLang", Face::Service, {}, {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, 1},
    LocaleCase{"EmptyLcAllIsUnset", Face::Service, {}, {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, 1},
    LocaleCase{"OptionBeatsTheLocale", Face::Service, {"--language", "en"}, {{"LANG", "zh_CN.UTF-8"}}, 0},
    LocaleCase{"WindowKeepsChinese", Face::Window, {}, {{"LANG", "en_US.UTF-8"}}, 1},
    LocaleCase{"WindowTakesTheOption", Face::Window, {"--language", "en"}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
