#include "ServiceHarness.h"
#include "link/WatchdogProtocol.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// What a run may not change in a folder: each entry's bytes, mode and change times, and the
// folder's own times (a file made and removed again shows there).
QMap<QString, QString> FolderState(const QString& folder) {
    const auto stamp = [](const QString& path) {
        struct stat info {};
        if (::stat(path.toLocal8Bit().constData(), &info) != 0)
            return QStringLiteral("gone");
        return QStringLiteral("%1 %2.%3 %4.%5")
            .arg(info.st_mode, 0, 8)
            .arg(info.st_mtim.tv_sec)
            .arg(info.st_mtim.tv_nsec)
            .arg(info.st_ctim.tv_sec)
            .arg(info.st_ctim.tv_nsec);
    };
    QMap<QString, QString> state{{QStringLiteral("."), stamp(folder)}};
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::NoDotAndDotDot | QDir::System)) {
        QFile file(QDir(folder).filePath(name));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
        state.insert(name, stamp(file.fileName()) + u' ' + QString::fromLatin1(bytes.toHex()));
    }
    return state;
}

// Makes a folder writable again for its removal, however the test ends.
struct WritableAgain {
    QString folder;
    ~WritableAgain() { ::chmod(folder.toLocal8Bit().constData(), 0755); }
};

struct ReadOnlyRow {
    const char* name;
    const char* configInf; // nullptr: none
    const char* ini;       // nullptr: none
    int units;             // the timeout the board is fed, in 10 s
    const char* says;      // a line of the run log that shows what was read
};

void PrintTo(const ReadOnlyRow& row, std::ostream* os) {
    *os << row.name;
}

class ServiceConfigFolder : public ::testing::TestWithParam<ReadOnlyRow> {};

// /etc/brindlecove as Debian ships it: read-only files in a read-only folder. The service reads
// them, on SIGHUP again, and leaves every byte and time stamp there as it was; its state goes
// to its home.
TEST_P(ServiceConfigFolder, IsReadAndNeverWritten) {
    const ReadOnlyRow& row = GetParam();
    ServiceHarness run;
    run.language.clear();
    run.setVariable(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    TempHome settings;
    if (row.configInf)
        settings.write(QStringLiteral("config.inf"), row.configInf);
    if (row.ini)
        settings.write(QStringLiteral("brindlecove.ini"), row.ini);
    for (const char* name : {"config.inf", "brindlecove.ini"})
        ::chmod(settings.file(QString::fromLatin1(name)).toLocal8Bit().constData(), 0444);
    ASSERT_EQ(::chmod(settings.path().toLocal8Bit().constData(), 0555), 0);
    const WritableAgain writable{settings.path()};
    const QMap<QString, QString> before = FolderState(settings.path());

    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--config"), settings.path()}));
    ASSERT_TRUE(run.link()) << run.errors.toStdString();
    const QByteArray fed = run.collect(2500);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.process.processId()), SIGHUP), 0);
    EXPECT_TRUE(WaitUntil(
        [&run] {
            const QByteArray log = run.home.read(QStringLiteral("RunLog.txt"));
            return log.contains("重新读取设置文件") ||
                   log.contains("Reading the settings file again");
        },
        10s));
    const QByteArray fedAfter = run.collect(1500);
    ASSERT_TRUE(run.stop());

    EXPECT_EQ(FolderState(settings.path()), before);
    EXPECT_EQ(run.process.exitCode(), 0) << run.errors.toStdString();
    const char feed = char(protocol::FeedByte(static_cast<std::int16_t>(row.units)));
    EXPECT_FALSE(fed.isEmpty());
    EXPECT_EQ(fed + fedAfter, QByteArray(fed.size() + fedAfter.size(), feed));
    const QString log = QString::fromUtf8(run.home.read(QStringLiteral("RunLog.txt")));
    EXPECT_TRUE(log.contains(QString::fromUtf8(row.says))) << log.toStdString();
    EXPECT_TRUE(QFile::exists(run.home.file(QStringLiteral("ResetHistory.jsonl"))));
    EXPECT_FALSE(QFile::exists(run.home.file(QStringLiteral("config.inf"))))
        << "no default file at home either";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, ServiceConfigFolder, ::testing::Values(
    // The host name as an administrator writes it is looked up without its blanks.
    ReadOnlyRow{"BothFiles",
                "timeout=300;\r\nTimedRestartDays=0;\r\nHttpName = localhost ;\r\nAppName=;\r\n"
                "VideoCardMonitor=0;\r\nCheck_Minimize=0;",
                "[General]\nLanguage=zh\nMaxRestartsPerDay=2\n", 30, "系统开机!"},
    ReadOnlyRow{"NoTimeoutKey", "HttpName=;//x", nullptr, 18,
                "has no timeout key: the defaults apply, and the file is only read, never written"},
    ReadOnlyRow{"EmptyFolder", nullptr, nullptr, 18, "only read, never written"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ReportRow {
    const char* name;
    QStringList arguments;
    const char* ini; // nullptr: none
    bool sent;
};

void PrintTo(const ReportRow& row, std::ostream* os) {
    *os << row.name;
}

class ServiceReport : public ::testing::TestWithParam<ReportRow> {};

// A local server stands in for the vendor's: the service asks it for nothing unless told to.
TEST_P(ServiceReport, GoesOutOnlyWhenAsked) {
    const ReportRow& row = GetParam();
    HttpTestServer vendor;
    vendor.respond(QStringLiteral("/products/watchdog/ad.html"), 200, "<html></html>");
    ServiceHarness run;
    if (row.ini)
        run.home.write(QStringLiteral("brindlecove.ini"), row.ini);
    run.setVariable(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), vendor.hostAndPort());
    ASSERT_TRUE(run.start("brindlecoved", row.arguments));
    ASSERT_TRUE(run.link()) << run.errors.toStdString();
    // The report leaves at the end of start-up, before the link: waiting past it is enough.
    const auto reported = [&vendor] {
        return vendor.count(QStringLiteral("/device/GetUseTimes.asp")) > 0;
    };
    EXPECT_EQ(WaitUntil(reported, row.sent ? 10000ms : 2000ms), row.sent)
        << vendor.requests().join(u'\n').toStdString();
    ASSERT_TRUE(run.stop());
    WaitUntil([] { return false; }, 300ms); // what reached the server meanwhile is counted
    if (!row.sent) {
        EXPECT_TRUE(vendor.requests().isEmpty()) << vendor.requests().join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceReport,
    ::testing::Values(ReportRow{"NothingByDefault", {}, nullptr, false},
                      ReportRow{"ReportInTheFile", {}, "Report=true\n", true},
                      ReportRow{"ReportOption", {QStringLiteral("--report")}, nullptr, true},
                      ReportRow{"ReportOffInTheFile", {}, "Report=false\n", false},
                      ReportRow{"NoReportBeatsReport", {}, "Report=true\nNoReport=true\n", false},
                      ReportRow{"NoReportOptionBeatsTheFile",
                                {QStringLiteral("--no-report")},
                                "Report=true\n",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

struct LanguageRow {
    const char* name;
    const char* lang;
    const char* ini; // nullptr: none
    const char* firstLine;
};

void PrintTo(const LanguageRow& row, std::ostream* os) {
    *os << row.name;
}

class ServiceLanguage : public ::testing::TestWithParam<LanguageRow> {};

// The journal speaks the system's language unless brindlecove.ini chooses one.
TEST_P(ServiceLanguage, FollowsTheLocaleUnlessTheFileChooses) {
    const LanguageRow& row = GetParam();
    ServiceHarness run;
    run.language.clear();
    if (row.ini)
        run.home.write(QStringLiteral("brindlecove.ini"), row.ini);
    run.setVariable(QStringLiteral("LC_ALL"), QString());
    run.setVariable(QStringLiteral("LC_MESSAGES"), QString());
    run.setVariable(QStringLiteral("LANG"), QString::fromLatin1(row.lang));
    ASSERT_TRUE(run.start("brindlecoved"));
    const QByteArray first = QByteArray("<6>") + row.firstLine + '\n';
    EXPECT_TRUE(WaitUntil([&run, &first] { return run.errors.contains(first); }, 10s))
        << run.errors.toStdString();
    ASSERT_TRUE(run.stop());
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceLanguage,
    ::testing::Values(LanguageRow{"CLocaleIsEnglish", "C.UTF-8", nullptr, "System startup!"},
                      LanguageRow{"ChineseLocale", "zh_CN.UTF-8", nullptr, "系统开机!"},
                      LanguageRow{"FileBeatsTheLocale", "zh_CN.UTF-8", "Language=en\n",
                                  "System startup!"},
                      LanguageRow{"FileChoosesChinese", "C.UTF-8", "Language=zh\n", "系统开机!"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ValidateRow {
    const char* name;
    QByteArray bytes;
    int exitCode;
};

void PrintTo(const ValidateRow& row, std::ostream* os) {
    *os << row.name;
}

class ServiceValidate : public ::testing::TestWithParam<ValidateRow> {};

// Ansible's "validate: brindlecoved --check-config %s": a copy under a name of its own, checked
// with nothing made or read beside it.
TEST_P(ServiceValidate, ChecksACopyUnderAnyName) {
    const ValidateRow& row = GetParam();
    TempHome temp;
    TempHome user;
    temp.write(QStringLiteral(".ansible_tmpq3x9"), row.bytes);
    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), user.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    env.remove(QStringLiteral("BRINDLECOVE_HOME"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    check.setProcessEnvironment(env);
    check.start(ServiceHarness::Program("brindlecoved"),
                {QStringLiteral("--check-config"), temp.file(QStringLiteral(".ansible_tmpq3x9"))});
    ASSERT_TRUE(check.waitForFinished(20000));
    const QByteArray said = check.readAllStandardOutput();
    EXPECT_EQ(check.exitCode(), row.exitCode) << said.toStdString();
    // Ansible shows standard error when the check fails: the findings, after the file's path.
    const QString errors = QString::fromUtf8(check.readAllStandardError());
    if (row.exitCode == 0) {
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    } else {
        EXPECT_TRUE(errors.startsWith(temp.file(QStringLiteral(".ansible_tmpq3x9")) + u':'))
            << errors.toStdString();
    }
    EXPECT_TRUE(QDir(user.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "a check makes no folder";
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceValidate,
    ::testing::Values(
        ValidateRow{"SoundConfigInf",
                    "timeout=180;\r\nTimedRestartDays=7;\r\nHttpName=example.com;\r\nAppName=;\r\n"
                    "VideoCardMonitor=0;\r\nCheck_Minimize=0;",
                    0},
        ValidateRow{"HostNameWithBlanks",
                    "timeout=180;\r\nTimedRestartDays=7;\r\nHttpName = localhost ;\r\nAppName=;\r\n"
                    "VideoCardMonitor=0;\r\nCheck_Minimize=0;",
                    1},
        ValidateRow{"SoundIni", "[General]\nReport=false\nLanguage=en\n", 0},
        ValidateRow{"IniWithABadValue", "[General]\nMaxRestartsPerDay=lots\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
