/*
 * Installs the build tree once per suite with `cmake --install` into a temporary prefix, then
 * checks what landed there. Some tests read the installed files: the file list against
 * InstalledFiles(), the icons, the udev rule and the systemd units. Others hand them to outside
 * validators, skipping when a tool is absent. The rest run the installed programs: the version
 * line, linking a board through ServiceHarness, and, as root only, starting the window as a
 * freshly made user. Every test's SetUp first asserts the install succeeded, so a failed install
 * shows its output and stops each test.
 */
#include "../daemon/ServiceHarness.h"
#include "InstalledFiles.h"
#include "PackageTools.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// One `cmake --install` of this build tree into a temporary prefix, shared by the suite.
class Installed : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the install's result is kept so each test's SetUp
    // can report it.
    static void SetUpTestSuite() {
        prefix_ = new QTemporaryDir;
        install_ = new ToolRun(RunTool(QStringLiteral("cmake"),
                                       {"--install", BuildDir(), "--prefix", prefix_->path()}));
    }
    // Deleting prefix_ removes the temporary folder and everything installed into it.
    static void TearDownTestSuite() {
        delete install_;
        delete prefix_;
    }
    void SetUp() override { ASSERT_EQ(install_->exitCode, 0) << install_->said(); }
    // Resolves a path relative to the install prefix.
    static QString Path(const QString& relative) { return prefix_->filePath(relative); }

    static QTemporaryDir* prefix_;
    static ToolRun* install_;
};

QTemporaryDir* Installed::prefix_ = nullptr;
ToolRun* Installed::install_ = nullptr;

// Every listed file must be present and nothing else may be; both programs must also be
// executable.
TEST_F(Installed, EveryFileInItsPlaceAndNothingElse) {
    QStringList expected;
    for (const InstalledFile& file : InstalledFiles())
        expected << QString::fromLatin1(file.path);
    // Sorted, so the comparison holds only when FilesUnder lists the same relative paths in the
    // same sorted order.
    expected.sort();
    // Joined into one string each, so an extra or missing file shows as a line difference in the
    // failure message.
    EXPECT_EQ(FilesUnder(prefix_->path()).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
    for (const char* program : {"bin/brindlecove", "bin/brindlecoved"})
        EXPECT_TRUE(QFileInfo(Path(QString::fromLatin1(program))).isExecutable()) << program;
}

TEST_F(Installed, IconsAreRenderedAtTheirSizes) {
    for (int size : {48, 256}) {
        const QImage icon(Path(QStringLiteral("share/icons/hicolor/%1x%1/apps/"
                                              "example.brindlecove.Brindlecove.png")
                                   .arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size));
        // Drawn, not blank: the corner is clear and the middle is not.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        // The corner pixel must be fully transparent and the centre pixel fully opaque, e.g. at 48
        // the pixel at 24,24.
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
}

// The rule serves the person at the seat and the service's user; serial ports stay with dialout.
TEST_F(Installed, UdevRuleAndUnitAgreeOnTheGroup) {
    QFile rule(Path(QStringLiteral("lib/udev/rules.d/70-brindlecove-watchdog.rules")));
    ASSERT_TRUE(rule.open(QIODevice::ReadOnly));
    const QByteArray rules = rule.readAll();
    // Each piece must appear somewhere in the rule file as a plain substring.
    for (const char* part :
         {"SUBSYSTEM==\"hidraw\"", "ATTRS{idVendor}==\"2704\"", "ATTRS{idProduct}==\"2017\"",
          "TAG+=\"uaccess\"", "GROUP=\"brindlecove\"", "MODE=\"0660\""})
        EXPECT_TRUE(rules.contains(part)) << part;
    // The word tty must not appear anywhere in the rules.
    EXPECT_FALSE(rules.contains("tty")) << "serial ports are left to dialout";

    QFile unit(Path(QStringLiteral("lib/systemd/system/brindlecoved.service")));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    // The surrounding line ends make each setting match a whole line, not part of a longer one.
    EXPECT_TRUE(text.contains("\nUser=brindlecove\n"));
    EXPECT_TRUE(text.contains("\nSupplementaryGroups=brindlecove dialout\n"));
}

// One systemd unit: its file name, the exact ExecStart line and the unit named on its Conflicts
// line.
struct UnitCase {
    const char* name;
    const char* unit;
    const char* execStart;
    const char* conflicts; // the other unit: one client feeds the board
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.name;
}

class InstalledUnit : public Installed, public ::testing::WithParamInterface<UnitCase> {
protected:
    QString UnitPath() const {
        return Path(QStringLiteral("lib/systemd/system/") + QString::fromLatin1(GetParam().unit));
    }
};

// Both units read the settings in /etc and keep the state in the state folder; starting either
// stops the other.
TEST_P(InstalledUnit, ReadsEtcAndConflictsWithTheOther) {
    QFile unit(UnitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    // Matched as complete lines, so an extra argument or a different path fails.
    EXPECT_TRUE(text.contains(QByteArray("\nExecStart=") + GetParam().execStart + '\n'))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QByteArray("\nConflicts=") + GetParam().conflicts + '\n'))
        << text.toStdString();
}

// systemd's own measure of the sandbox: 10 is none, 0 is all it offers.
TEST_P(InstalledUnit, ExposureIsAtMostThree) {
    if (!HasTool(QStringLiteral("systemd-analyze")))
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd, in "
                        "scripts/packages-test.txt)";
    // --offline=true makes systemd-analyze judge the unit file itself, not a loaded unit.
    const ToolRun run = RunTool(QStringLiteral("systemd-analyze"),
                                {"security", "--offline=true", "--no-pager", UnitPath()}, 60000);
    // Captures the number after the overall exposure label, e.g. "2.6".
    const QRegularExpressionMatch level =
        QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)"))
            .match(QString::fromUtf8(run.output));
    ASSERT_TRUE(level.hasMatch()) << run.said();
    // A level of 3.0 passes, 3.1 fails; with no match the test stops before this.
    EXPECT_LE(level.captured(1).toDouble(), 3.0) << run.said();
}

INSTANTIATE_TEST_SUITE_P(
    , InstalledUnit,
    ::testing::Values(
        UnitCase{"Service", "brindlecoved.service",
                 "/usr/bin/brindlecoved --config /etc/brindlecove --home %S/brindlecove",
                 "brindlecove-keepalive.service"},
        UnitCase{"Keepalive", "brindlecove-keepalive.service",
                 "/usr/bin/brindlecoved --keepalive --config /etc/brindlecove --home "
                 "%S/brindlecove",
                 "brindlecoved.service"}),
    [](const auto& info) { return std::string(info.param.name); });

// One outside validator: the tool, the Debian package named in the skip message, its arguments,
// the installed file and whether standard error must stay empty.
struct CheckCase {
    const char* name;
    const char* tool;
    const char* package;
    QStringList arguments; // %F is the installed file
    const char* file;
    bool quiet; // nothing on standard error either
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class InstalledCheck : public Installed, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(InstalledCheck, PassesItsValidator) {
    const CheckCase& c = GetParam();
    if (!HasTool(QString::fromLatin1(c.tool)))
        GTEST_SKIP() << c.tool << " is not installed (Debian package " << c.package
                     << ", in scripts/packages-test.txt)";
    QStringList arguments = c.arguments;
    // Every %F becomes the file's full path under the prefix, e.g. appstreamcli gets validate,
    // --no-net and that path.
    arguments.replaceInStrings(QStringLiteral("%F"), Path(QString::fromLatin1(c.file)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // MANWIDTH fixes man's line width at 80, so its warnings do not depend on the terminal; the
    // other tools get the same environment.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const ToolRun run = RunTool(QString::fromLatin1(c.tool), arguments, 60000, env);
    EXPECT_EQ(run.exitCode, 0) << run.said();
    // When quiet is false only the exit code counts; whitespace alone on standard error still
    // passes a quiet case.
    if (c.quiet) {
        EXPECT_TRUE(run.errors.trimmed().isEmpty()) << run.errors.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    , InstalledCheck,
    ::testing::Values(CheckCase{"DesktopEntry",
                                "desktop-file-validate",
                                "desktop-file-utils",
                                {"%F"},
                                "share/applications/example.brindlecove.Brindlecove.desktop",
                                true},
                      CheckCase{"Metainfo",
                                "appstreamcli",
                                "appstream",
                                {"validate", "--no-net", "%F"},
                                "share/metainfo/example.brindlecove.Brindlecove.metainfo.xml",
                                false},
                      CheckCase{"WindowManPage",
                                "man",
                                "man-db",
                                {"--warnings", "-E", "UTF-8", "-l", "%F"},
                                "share/man/man1/brindlecove.1.gz",
                                true},
                      CheckCase{"ServiceManPage",
                                "man",
                                "man-db",
                                {"--warnings", "-E", "UTF-8", "-l", "%F"},
                                "share/man/man8/brindlecoved.8.gz",
                                true},
                      CheckCase{"SettingsManPage",
                                "man",
                                "man-db",
                                {"--warnings", "-E", "UTF-8", "-l", "%F"},
                                "share/man/man5/brindlecove-settings.5.gz",
                                true},
                      CheckCase{"PrometheusRules",
                                "promtool",
                                "prometheus",
                                {"check", "rules", "--lint=all", "--lint-fatal", "%F"},
                                "share/doc/brindlecoved/examples/prometheus/brindlecove-rules.yml",
                                true},
                      CheckCase{"AlertmanagerExample",
                                "amtool",
                                "prometheus-alertmanager",
                                {"check-config", "%F"},
                                "share/doc/brindlecoved/examples/prometheus/alertmanager.yml",
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgramCase {
    const char* name;
    const char* program;
    QStringList arguments;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class InstalledProgram : public Installed, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(InstalledProgram, StartsWithVersion) {
    const QString program = Path(QStringLiteral("bin/") + QString::fromLatin1(GetParam().program));
    const ToolRun run = RunTool(program, {QStringLiteral("--version")}, 30000);
    EXPECT_EQ(run.exitCode, 0) << run.said();
    // The whole output must be the program's name, a space, the version and one line end.
    EXPECT_EQ(run.output.toStdString(), std::string(GetParam().program) + " 4.036\n");
}

// With a home of its own, the installed copy finds and feeds a board, and writes nothing beside
// itself.
TEST_P(InstalledProgram, LinksABoardOnAPseudoTerminal) {
    const QByteArray program =
        Path(QStringLiteral("bin/") + QString::fromLatin1(GetParam().program)).toLocal8Bit();
    // The harness gives the program a home of its own; start, link, collect and stop follow in
    // that order.
    ServiceHarness harness;
    ASSERT_TRUE(harness.start(program.constData(), GetParam().arguments));
    ASSERT_TRUE(harness.link()) << harness.errors.toStdString();
    // Something must arrive within 2500 ms after the link.
    EXPECT_FALSE(harness.collect(2500).isEmpty()) << "fed after the link";
    EXPECT_TRUE(harness.stop());
    // The run log lands in the harness's home, not in the prefix.
    EXPECT_TRUE(QFileInfo::exists(harness.home.file(QStringLiteral("RunLog.txt"))));
    // The bin folder must still hold exactly the two programs.
    EXPECT_EQ(FilesUnder(Path(QStringLiteral("bin"))),
              QStringList({QStringLiteral("brindlecove"), QStringLiteral("brindlecoved")}));
}

INSTANTIATE_TEST_SUITE_P(
    , InstalledProgram,
    ::testing::Values(ProgramCase{"Service", "brindlecoved", {}},
                      ProgramCase{"Window", "brindlecove", {"--no-webview", "--no-autostart"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A user made for the test, with its home in a temporary folder; removed with its home after.
class TestUser {
public:
    // The process id in the name keeps parallel runs from asking for the same user.
    TestUser() : name_(QStringLiteral("bctry%1").arg(::getpid())) {
        // Opens the temporary folder to others for reading and entering, so the new user can reach
        // its home inside it.
        QFile::setPermissions(homes_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther);
        // made_ becomes true only when useradd exits with 0.
        made_ = RunTool(QStringLiteral("useradd"),
                        {"--create-home", "--home-dir", home(), "--shell", "/bin/sh", name_})
                    .exitCode == 0;
    }
    // Removes the user and its home only if it was made; homes_ is destroyed after this body runs.
    ~TestUser() {
        if (made_)
            RunTool(QStringLiteral("userdel"), {"--remove", name_});
    }
    bool made() const { return made_; }
    QString name() const { return name_; }
    QString home() const { return homes_.filePath(name_); }

private:
    // Declared before name_, so it exists before the constructor body uses home().
    QTemporaryDir homes_;
    QString name_;
    bool made_ = false;
};

// The web view's helper processes of one user, with their command lines.
QStringList WebEngineProcesses(const QString& user) {
    // args= prints each process's full command line with no header line.
    const ToolRun run = RunTool(QStringLiteral("ps"), {"-u", user, "-o", "args="}, 10000);
    QStringList found;
    for (const QString& line : QString::fromLocal8Bit(run.output).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("QtWebEngineProcess")))
            found << line;
    return found;
}

// A normal user starts the installed window with no home option: its files land in its own XDG
// folders, the web view's processes run with Chromium's sandbox, and the program folder stays
// as installed.
TEST_F(Installed, NormalUserRunsTheInstalledWindow) {
    // Making and removing a user needs root, so other runs skip.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a user for the test needs root";
    TestUser user;
    ASSERT_TRUE(user.made());
    // The prefix is opened to others so the new user can read and run the installed program.
    QFile::setPermissions(prefix_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
    // Port 0 picks a free port; closing it at once leaves a local address that refuses
    // connections.
    QTcpServer closed; // the vendor's server: a port that refuses
    closed.listen(QHostAddress::LocalHost, 0);
    const QString vendorHost = QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();

    // env -i clears the environment, so the window sees only these variables; ASAN_OPTIONS turns
    // off leak detection.
    QStringList environment{
        QStringLiteral("HOME=") + user.home(), QStringLiteral("USER=") + user.name(),
        QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("ASAN_OPTIONS=detect_leaks=0"),
        QStringLiteral("BRINDLECOVE_VENDOR_HOST=") + vendorHost};
    const QString display = qEnvironmentVariable("BRINDLECOVE_TEST_DISPLAY");
    // Without a test display the window draws offscreen.
    environment << (display.isEmpty() ? QStringLiteral("QT_QPA_PLATFORM=offscreen")
                                      : QStringLiteral("DISPLAY=") + display);
    QProcess window;
    window.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv takes on the new user's ids and groups, then env starts the program with the list
    // above.
    window.start(
        QStringLiteral("setpriv"),
        QStringList{"--reuid", user.name(), "--regid", user.name(), "--init-groups", "env", "-i"} +
            environment + QStringList{Path(QStringLiteral("bin/brindlecove"))});
    ASSERT_TRUE(window.waitForStarted(10000));
    const QString runLog = user.home() + QStringLiteral("/.local/state/brindlecove/RunLog.txt");
    // Done once the run log holds the start line and a web view helper runs, or early when the
    // window has already exited; otherwise it waits up to 60 seconds.
    const bool started = WaitUntil(
        [&] {
            QFile log(runLog);
            return window.state() != QProcess::Running ||
                   (log.open(QIODevice::ReadOnly) && log.readAll().contains("系统开机!") &&
                    !WebEngineProcesses(user.name()).isEmpty());
        },
        std::chrono::milliseconds(60000));
    // Listed before terminating, while the helpers are still running.
    const QStringList helpers = WebEngineProcesses(user.name());
    window.terminate();
    window.waitForFinished(20000);
    // Asserted only after the window is stopped, so a failure does not leave it running; the
    // merged output explains the failure.
    ASSERT_TRUE(started) << window.readAll().toStdString();
    for (const QString& helper : helpers)
        EXPECT_FALSE(helper.contains(QLatin1String("--no-sandbox"))) << helper.toStdString();
    EXPECT_TRUE(QFileInfo::exists(user.home() + QStringLiteral("/.config/brindlecove/config.inf")));
    EXPECT_TRUE(
        QFileInfo::exists(user.home() + QStringLiteral("/.config/autostart/brindlecove.desktop")));
    EXPECT_EQ(FilesUnder(Path(QStringLiteral("bin"))),
              QStringList({QStringLiteral("brindlecove"), QStringLiteral("brindlecoved")}));
}

} // namespace
