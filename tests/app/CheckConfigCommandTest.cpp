#include "app/CheckConfigCommand.h"
#include "support/ConfigExamples.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"
#include "support/TestSettingRows.h"

#include <gtest/gtest.h>

namespace {

struct CheckConfigRow {
    const char* name;
    const char* ini; // nullptr: no brindlecove.ini
    ExtraOverrides options;
    int exitCode;
    std::vector<const char*> says;
};

class CheckConfigExtra : public ::testing::TestWithParam<CheckConfigRow> {};

// --check-config says the restart settings too, with where each value came from.
TEST_P(CheckConfigExtra, ReportsTheRestartSettings) {
    const CheckConfigRow& row = GetParam();
    TempHome home;
    home.write(QStringLiteral("config.inf"), kFirstStartConfig);
    if (row.ini)
        home.write(QStringLiteral("brindlecove.ini"), row.ini);
    Environment env;
    env.home = home.path();
    env.extraOptions = row.options;
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(CheckConfigCommand(env, LinuxFiles(), out), row.exitCode) << text.toStdString();
    out.flush();
    EXPECT_TRUE(text.contains(home.file(QStringLiteral("brindlecove.ini"))));
    for (const char* said : row.says)
        EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said << "\n" << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , CheckConfigExtra,
    ::testing::Values(CheckConfigRow{"NoFile",
                                     nullptr,
                                     {},
                                     0,
                                     {"(not found: the defaults apply)", "DryRun=false (default)",
                                      "MaxRestartsPerDay=0 (default)"}},
                      CheckConfigRow{"FileAndAnOptionOnTop",
                                     "[General]\nDryRun=true\nMaxRestartsPerDay=2\n",
                                     {{ExtraSettingId::MaxRestartsPerDay, QStringLiteral("5")}},
                                     0,
                                     {"DryRun=true (from the file)",
                                      "MaxRestartsPerDay=5 (from --max-restarts-per-day)"}},
                      CheckConfigRow{"BadValueIsNotSound",
                                     "[General]\nGracefulRebootSeconds=soon\n",
                                     {},
                                     1,
                                     {"GracefulRebootSeconds=0 (cannot be read)",
                                      "GracefulRebootSeconds=soon"}},
                      CheckConfigRow{"UnreadableDryRunIsADryRun",
                                     "[General]\nDryRun=maybe\n",
                                     {},
                                     1,
                                     {"DryRun=true (cannot be read): DRY RUN",
                                      "Cannot read DryRun=maybe in brindlecove.ini"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A text setting of brindlecove.ini, as a new check's row would bring it: quoted, with where it
// came from and what it does; a value that is none is said and makes the file unsound.
TEST(CheckConfigText, SaysTheTextSettingAndWhereItCameFrom) {
    TempHome home;
    home.write(QStringLiteral("config.inf"), kFirstStartConfig);
    home.write(QStringLiteral("brindlecove.ini"), "ProcessName=xmrig\nRetries=12\n");
    const auto run = [&home](const SettingOptions& options, QString* text) {
        QTextStream out(text);
        const int code = CheckConfigCommand(home.file(QStringLiteral("config.inf")),
                                            kTestSettingRows, options, LinuxFiles(), out);
        out.flush();
        return code;
    };
    QString fromFile;
    EXPECT_EQ(run({}, &fromFile), 1);
    EXPECT_TRUE(fromFile.endsWith(home.file(QStringLiteral("brindlecove.ini")) +
                                  QStringLiteral("\n"
                                                 "Watch=true (default)\n"
                                                 "Retries=3 (cannot be read)\n"
                                                 "ProcessName=\"xmrig\" (from the file): \"xmrig\" "
                                                 "must run\n"
                                                 "  brindlecove.ini: Retries=12 is not a whole "
                                                 "number from 1 to 9; the default 3 applies\n")))
        << fromFile.toStdString();

    home.write(QStringLiteral("brindlecove.ini"), "ProcessName=xmrig\n");
    QString fromOption;
    EXPECT_EQ(run({{kProcessName, QStringLiteral("t-rex")}}, &fromOption), 0)
        << fromOption.toStdString();
    EXPECT_TRUE(fromOption.contains(
        QStringLiteral("ProcessName=\"t-rex\" (from --process-name): \"t-rex\" must run\n")))
        << fromOption.toStdString();
}
