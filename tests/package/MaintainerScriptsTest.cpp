#include "PackageTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kScripts = QStringLiteral(BC_SOURCE_DIR "/packaging/debian/brindlecoved/");
const QString kStandIn = QStringLiteral(BC_SOURCE_DIR "/tests/support/standin/systemd-and-adduser");
const QString kUnits = QStringLiteral(BC_SOURCE_DIR "/data/systemd");
constexpr const char* kService = "brindlecoved.service";
constexpr const char* kKeepalive = "brindlecove-keepalive.service";

struct Step {
    const char* script; // postinst, prerm, postrm
    QStringList arguments;
};

struct ScriptCase {
    const char* name;
    bool systemdRuns;         // /run/systemd/system is there
    bool userExists;          // the service's user was made before
    QStringList activeBefore; // units running when dpkg starts
    std::vector<Step> steps;  // as dpkg runs them
    QStringList activeAfter;
    QString events;           // what happened to the units, in order
    QStringList calls;        // calls that must be made
    QStringList neverInACall; // words that no call may hold
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

// The machine as the scripts see it: stand-ins first on PATH, the units' states in files.
class MaintainerScripts : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("state/active")));
        for (const char* command : {"systemctl", "deb-systemd-invoke", "deb-systemd-helper",
                                    "adduser", "addgroup", "getent", "install", "udevadm", "rm"})
            ASSERT_TRUE(QFile::link(kStandIn, Path("bin/") + QString::fromLatin1(command)));
    }

    QString Path(const QString& relative) const { return dir_.filePath(relative); }

    QString Read(const QString& relative) const {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs one script with the stand-ins; where systemd runs, in a mount namespace of its own
    // with a /run that holds /run/systemd/system.
    ToolRun Run(const Step& step, bool systemdRuns) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"),
                   Path(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("STANDIN_LOG"), Path(QStringLiteral("calls")));
        env.insert(QStringLiteral("STANDIN_STATE"), Path(QStringLiteral("state")));
        env.insert(QStringLiteral("STANDIN_UNITS"), kUnits);
        const QStringList script =
            QStringList{kScripts + QString::fromLatin1(step.script)} + step.arguments;
        if (!systemdRuns)
            return RunTool(QStringLiteral("/bin/sh"), script, 30000, env);
        return RunTool(QStringLiteral("/usr/bin/unshare"),
                       QStringList{"--mount", "--propagation", "private", "/bin/sh", "-c",
                                   "/bin/mount -t tmpfs bc-run /run && /bin/mkdir -p "
                                   "/run/systemd/system && exec /bin/sh \"$@\"",
                                   "sh"} +
                           script,
                       30000, env);
    }

    QTemporaryDir dir_;
};

TEST_P(MaintainerScripts, LeaveTheUnitsAsTheyShouldBe) {
    const ScriptCase& c = GetParam();
    if (c.systemdRuns && ::geteuid() != 0)
        GTEST_SKIP() << "a /run of its own needs a mount namespace, which needs root";
    if (c.userExists) {
        QFile user(Path(QStringLiteral("state/user")));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    }
    for (const QString& unit : c.activeBefore) {
        QFile active(Path(QStringLiteral("state/active/")) + unit);
        ASSERT_TRUE(active.open(QIODevice::WriteOnly));
    }
    for (const Step& step : c.steps) {
        const ToolRun run = Run(step, c.systemdRuns);
        ASSERT_EQ(run.exitCode, 0)
            << step.script << ' ' << step.arguments.join(' ').toStdString() << ": " << run.said();
    }

    EXPECT_EQ(QDir(Path(QStringLiteral("state/active"))).entryList(QDir::Files).join(u' '),
              c.activeAfter.join(u' '));
    EXPECT_EQ(Read(QStringLiteral("state/events")).toStdString(), c.events.toStdString());
    const QString calls = Read(QStringLiteral("calls"));
    for (const QString& call : c.calls)
        EXPECT_TRUE(calls.contains(call + u'\n')) << call.toStdString() << " in\n"
                                                  << calls.toStdString();
    for (const QString& word : c.neverInACall)
        EXPECT_FALSE(calls.contains(word)) << word.toStdString() << " in\n" << calls.toStdString();
}

// dpkg's order for an upgrade: the old prerm and postrm, then the new postinst with the old
// version. The scripts of this version stand for the old ones.
const std::vector<Step> kUpgrade{{"prerm", {"upgrade", BC_PACKAGE_VERSION}},
                                 {"postrm", {"upgrade", BC_PACKAGE_VERSION}},
                                 {"postinst", {"configure", "4.035"}}};
const QStringList kUserMade{"addgroup --system --quiet brindlecove",
                            "adduser --system --quiet --ingroup brindlecove --no-create-home "
                            "--home /var/lib/brindlecove --gecos Brindlecove watchdog service "
                            "brindlecove",
                            "adduser --quiet brindlecove dialout"};

INSTANTIATE_TEST_SUITE_P(
    , MaintainerScripts,
    ::testing::Values(
        // Installed, not enabled, not started: the operator edits /etc/brindlecove first.
        ScriptCase{"FirstInstall",
                   true,
                   false,
                   {},
                   {{"postinst", {"configure"}}},
                   {},
                   {},
                   kUserMade + QStringList{"systemctl --system daemon-reload",
                                           "deb-systemd-helper update-state brindlecoved.service",
                                           "deb-systemd-helper update-state "
                                           "brindlecove-keepalive.service"},
                   {"enable", "deb-systemd-invoke"}},
        // A container or a chroot: no systemd to ask.
        ScriptCase{"FirstInstallWithoutSystemd",
                   false,
                   false,
                   {},
                   {{"postinst", {"configure"}}},
                   {},
                   {},
                   kUserMade,
                   {"systemctl", "deb-systemd-invoke"}},
        // The old program feeds the board through the unpack and the new one takes over.
        ScriptCase{"UpgradeWithTheServiceRunning",
                   true,
                   true,
                   {kService},
                   kUpgrade,
                   {kService},
                   QStringLiteral("restart brindlecoved.service\n"),
                   {"systemctl --system daemon-reload"},
                   {"addgroup", "--system --quiet --ingroup"}},
        // Maintenance goes on: the keepalive is restarted, the checks do not come back.
        ScriptCase{"UpgradeWithTheKeepaliveRunning",
                   true,
                   true,
                   {kKeepalive},
                   kUpgrade,
                   {kKeepalive},
                   QStringLiteral("restart brindlecove-keepalive.service\n"),
                   {},
                   {}},
        ScriptCase{"UpgradeWithNothingRunning", true, true, {}, kUpgrade, {}, {}, {}, {}},
        ScriptCase{"RemoveStopsTheService",
                   true,
                   true,
                   {kService},
                   {{"prerm", {"remove"}}, {"postrm", {"remove"}}},
                   {},
                   QStringLiteral("stop brindlecoved.service\n"),
                   {"systemctl --system daemon-reload"},
                   {"rm "}},
        ScriptCase{"RemoveStopsTheKeepalive",
                   true,
                   true,
                   {kKeepalive},
                   {{"prerm", {"remove"}}, {"postrm", {"remove"}}},
                   {},
                   QStringLiteral("stop brindlecove-keepalive.service\n"),
                   {},
                   {}},
        // The state goes; dpkg removes the conffiles itself.
        ScriptCase{"Purge",
                   true,
                   true,
                   {},
                   {{"postrm", {"purge"}}},
                   {},
                   {},
                   {"rm -rf /var/lib/brindlecove",
                    "deb-systemd-helper purge brindlecoved.service brindlecove-keepalive.service"},
                   {"/etc"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
