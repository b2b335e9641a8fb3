#include "app/CheckConfigCommand.h"
#include "platform/linux/PosixUserAccess.h"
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
    QString said;
    QTextStream out(&text);
    QTextStream err(&said);
    EXPECT_EQ(CheckConfigCommand(env, LinuxFiles(), out, err), row.exitCode) << text.toStdString();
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
        QString said;
        QTextStream err(&said);
        const int code = CheckConfigCommand(home.file(QStringLiteral("config.inf")),
                                            kTestSettingRows, options, LinuxFiles(), out, err);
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

namespace {

// A config.inf of the six keys with the three values a finding is about.
QByteArray SixKeys(const char* timeout, const char* host, const char* title) {
    return QByteArray("timeout=") + timeout + ";//x\r\nTimedRestartDays=7;//x\r\nHttpName=" + host +
           ";//x\r\nAppName=" + title + ";//x\r\nVideoCardMonitor=0;//x\r\nCheck_Minimize=0;//x";
}

struct FileCheckRow {
    const char* name;
    const char* fileName;            // a validating tool's copy has a name of its own
    std::optional<QByteArray> bytes; // nullopt: no file
    int exitCode;
    std::vector<const char*> says;
};

void PrintTo(const FileCheckRow& row, std::ostream* os) {
    *os << row.name;
}

class CheckConfigFile : public ::testing::TestWithParam<FileCheckRow> {};

// --check-config FILE: any path, its kind by name or content, each finding with its key and fix.
TEST_P(CheckConfigFile, SaysWhatItFindsAndExitsOneUnlessSound) {
    const FileCheckRow& row = GetParam();
    TempHome folder;
    const QString path = folder.file(QString::fromLatin1(row.fileName));
    if (row.bytes)
        folder.write(QString::fromLatin1(row.fileName), *row.bytes);
    QString text;
    QString errors;
    QTextStream out(&text);
    QTextStream err(&errors);
    EXPECT_EQ(CheckConfigFiles({path}, RowsOf(SettingFile::BrindlecoveIni), LinuxFiles(), out, err),
              row.exitCode)
        << text.toStdString();
    out.flush();
    err.flush();
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
    for (const char* said : row.says)
        EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said << "\n" << text.toStdString();
    // A validating tool shows standard error: every finding there, after the file's path.
    EXPECT_EQ(errors.isEmpty(), row.exitCode == 0) << errors.toStdString();
    for (const QString& line : errors.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(path + QStringLiteral(": "))) << line.toStdString();
    if (row.exitCode != 0) {
        for (const char* said : row.says) {
            if (text.contains(QStringLiteral("  ") + QString::fromUtf8(said))) {
                EXPECT_TRUE(errors.contains(QString::fromUtf8(said))) << said;
            }
        }
    }
    EXPECT_EQ(folder.read(QString::fromLatin1(row.fileName)), row.bytes.value_or(QByteArray()))
        << "a check writes nothing";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, CheckConfigFile, ::testing::Values(
    FileCheckRow{"ConfigInfByName", "config.inf", kFirstStartConfig, 0,
                 {"config.inf: ", "Sound: start-up would change or ignore nothing."}},
    FileCheckRow{"ConfigInfByContent", ".tmpa1b2c3", kFirstStartConfig, 0, {"config.inf: "}},
    FileCheckRow{"HostNameWithBlanks", ".tmpa1b2c3", SixKeys("180", " localhost ", ""), 1,
                 {"\"localhost\" is watched",
                  "HttpName=\" localhost \" has blanks around the value: write "
                  "HttpName=localhost;"}},
    FileCheckRow{"HostNameAsAnAddress", "config.inf",
                 SixKeys("180", "http://example.com/status", ""), 1,
                 {"HttpName=http://example.com/status is an address, not a host name: write "
                  "HttpName=example.com;"}},
    FileCheckRow{"HostNameWithAPort", "config.inf", SixKeys("180", "example.com:8080", ""), 1,
                 {"HttpName=example.com:8080 names a port", "write HttpName=example.com;"}},
    FileCheckRow{"HostNameWithABlankInside", "config.inf", SixKeys("180", "my host", ""), 1,
                 {"HttpName=my host cannot be a host name"}},
    FileCheckRow{"HostNameWithAnUnderscore", "config.inf", SixKeys("180", "rig_7.lan", ""), 1,
                 {"HttpName=rig_7.lan cannot be a host name"}},
    FileCheckRow{"HostNameLabelEndsInAHyphen", "config.inf", SixKeys("180", "rig-.lan", ""), 1,
                 {"HttpName=rig-.lan cannot be a host name"}},
    FileCheckRow{"Ipv4AddressIsAHost", "config.inf", SixKeys("180", "192.0.2.7", ""), 0, {}},
    FileCheckRow{"Ipv6AddressIsAHost", "config.inf", SixKeys("180", "::1", ""), 0, {}},
    FileCheckRow{"TrailingDotIsAHost", "config.inf", SixKeys("180", "example.com.", ""), 0, {}},
    FileCheckRow{"NonAsciiHostName", "config.inf", SixKeys("180", "矿机.example", ""), 0, {}},
    FileCheckRow{"TitleOfBlanksOnly", "config.inf", SixKeys("180", "", "   "), 1,
                 {"AppName is blanks only, which no window title is: write AppName=;"}},
    FileCheckRow{"TitleWithBlanksAround", "config.inf", SixKeys("180", "", " Miner "), 1,
                 {"AppName=\" Miner \" has blanks around the value: write AppName=Miner;"}},
    FileCheckRow{"TitleWithATab", "config.inf", SixKeys("180", "", "Miner\tmain"), 1,
                 {"AppName holds a tab or another control character"}},
    FileCheckRow{"TimeoutWithBlanks", "config.inf", SixKeys(" 300 ", "", ""), 1,
                 {"timeout=\" 300 \" has blanks around the value: write timeout=300;"}},
    FileCheckRow{"IniByContent", ".tmpq9", "[General]\nDryRun=true\nReport=true\nLanguage=en\n", 0,
                 {"brindlecove.ini: ", "Report=true (from the file)", "Language=en (from the file)"}},
    FileCheckRow{"IniOfCommentedDefaults", ".tmpw1", "; DryRun=false\n;Report=false\n", 0,
                 {"brindlecove.ini: ", "DryRun=false (default)"}},
    // INI comments start with ";": a "#" line is a key that does not exist.
    FileCheckRow{"IniHashIsNoComment", ".tmpw2", "# DryRun=false\n", 1,
                 {"brindlecove.ini: ", "unknown key \"# DryRun\", ignored"}},
    // INI's own style: the reader takes the value without the blanks.
    FileCheckRow{"IniBlanksAroundTheEqualsSign", "brindlecove.ini", "DryRun = true\n", 0,
                 {"DryRun=true (from the file)"}},
    FileCheckRow{"IniLanguageOutsideTheTwo", "brindlecove.ini", "Language=fr\n", 1,
                 {"Language=fr is not en or zh"}},
    FileCheckRow{"IniKeySetTwice", ".tmpd5", "DryRun=false\nReport=true\nDryRun=false\n", 1,
                 {"DryRun is set 2 times, on lines 1, 3: the last one, false, is used"}},
    FileCheckRow{"IniDryRunSetTwiceToTwoValues", "brindlecove.ini",
                 "DryRun=true\nDryRun=false\n", 1,
                 {"DryRun=true (cannot be read): DRY RUN", "set 2 times, on lines 1, 2"}},
    FileCheckRow{"EmptyUnderATempName", ".tmpe3", "", 1,
                 {"cannot tell config.inf from brindlecove.ini"}},
    FileCheckRow{"Missing", "config.inf", std::nullopt, 1, {"not found"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CheckConfigFiles, OneUnsoundFileOfSeveralIsExitOne) {
    TempHome folder;
    folder.write(QStringLiteral("config.inf"), kFirstStartConfig);
    folder.write(QStringLiteral("brindlecove.ini"), "Report=maybe\n");
    QString text;
    QString said;
    QTextStream out(&text);
    QTextStream err(&said);
    const QStringList both{folder.file(QStringLiteral("config.inf")),
                           folder.file(QStringLiteral("brindlecove.ini"))};
    EXPECT_EQ(CheckConfigFiles(both, RowsOf(SettingFile::BrindlecoveIni), LinuxFiles(), out, err),
              1);
    EXPECT_EQ(CheckConfigFiles(both.mid(0, 1), RowsOf(SettingFile::BrindlecoveIni), LinuxFiles(),
                               out, err),
              0);
    out.flush();
    EXPECT_TRUE(text.contains(QStringLiteral("Report=maybe"))) << text.toStdString();
}

} // namespace

// The miner's token is a password: --check-config says only that it is set, by the file or the
// option, and never its text.
TEST(CheckConfigText, SaysTheMinersTokenIsSetButNeverShowsIt) {
    TempHome home;
    home.write(QStringLiteral("config.inf"), kFirstStartConfig);
    home.write(QStringLiteral("brindlecove.ini"),
               "MinerUrl=http://127.0.0.1:4067/summary\nMinerToken=tok-file-3a7b\n");
    for (const bool byOption : {false, true}) {
        Environment env;
        env.home = home.path();
        if (byOption)
            env.extraOptions = {{ExtraSettingId::MinerToken, QStringLiteral("tok-cli-8e1f")}};
        QString text;
        QString said;
        QTextStream out(&text);
        QTextStream err(&said);
        EXPECT_EQ(CheckConfigCommand(env, LinuxFiles(), out, err), 0) << text.toStdString();
        out.flush();
        EXPECT_TRUE(text.contains(QStringLiteral("MinerUrl=\"http://127.0.0.1:4067/summary\" (from "
                                                 "the file): the miner's answer is fetched every "
                                                 "60 s")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(byOption ? QStringLiteral("MinerToken=(set, not shown) (from "
                                                            "--miner-token)")
                                           : QStringLiteral("MinerToken=(set, not shown) (from the "
                                                            "file)")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("tok-"))) << text.toStdString();
    }
}

namespace {

struct ServiceReadRow {
    const char* name;
    const char* user;
    QFile::Permissions file;
    QFile::Permissions folder;
    bool inServiceFolder;
    int exitCode;
    const char* says; // nullptr: nothing about the service's user
};

void PrintTo(const ServiceReadRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kAllRead = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kFolderOpen =
    kAllRead | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
constexpr QFile::Permissions kFolderClosed = kOwnerOnly | QFile::ExeOwner;

class CheckConfigServiceReader : public ::testing::TestWithParam<ServiceReadRow> {};

// Run as root, the check reads a file the service's own user may not: in the service's folder
// that is a finding (the service would run as a dry run), with the owner and mode that let it.
// "nobody" stands in for the service's user: it exists everywhere and owns nothing here.
TEST_P(CheckConfigServiceReader, SaysWhatTheServicesUserCannotRead) {
    const ServiceReadRow& row = GetParam();
    TempHome folder;
    const QString path = folder.file(QStringLiteral("brindlecove.ini"));
    folder.write(QStringLiteral("brindlecove.ini"), "DryRun=false\n");
    ASSERT_TRUE(QFile::setPermissions(path, row.file));
    ASSERT_TRUE(QFile::setPermissions(folder.path(), row.folder));
    const platform::PosixUserAccess access;
    const ServiceReader service{QString::fromLatin1(row.user),
                                row.inServiceFolder ? folder.path() : QStringLiteral("/etc/none"),
                                &access};
    QString text;
    QString errors;
    QTextStream out(&text);
    QTextStream err(&errors);
    EXPECT_EQ(CheckConfigFiles({path}, RowsOf(SettingFile::BrindlecoveIni), LinuxFiles(), out, err,
                               service),
              row.exitCode)
        << text.toStdString();
    QFile::setPermissions(folder.path(), kFolderOpen | QFile::WriteOwner);
    if (row.says) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.says))) << text.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromUtf8(row.says))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("sudo chown root:nobody ") + path +
                                    QStringLiteral(" && sudo chmod 0640 ") + path))
            << errors.toStdString();
    } else {
        EXPECT_FALSE(text.contains(QStringLiteral("cannot read this file"))) << text.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, CheckConfigServiceReader, ::testing::Values(
    ServiceReadRow{"RootOnlyFile", "nobody", kOwnerOnly, kFolderOpen, true, 1,
                   "the service's user nobody cannot read this file (mode 0600"},
    ServiceReadRow{"ClosedFolder", "nobody", kAllRead, kFolderClosed, true, 1,
                   "does not let it in), so the service runs as a dry run"},
    ServiceReadRow{"ReadableFile", "nobody", kAllRead, kFolderOpen, true, 0, nullptr},
    // The service is not installed here: nobody to judge for.
    ServiceReadRow{"NoSuchUser", "brindlecove-not-here", kOwnerOnly, kFolderOpen, true, 0,
                   nullptr},
    // A validating tool's copy gets its owner and mode once it is found sound.
    ServiceReadRow{"FileOutsideTheServicesFolder", "nobody", kOwnerOnly, kFolderOpen, false, 0,
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
