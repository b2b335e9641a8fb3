#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int kPrometheusCannotStart = 77;

// The processes still running with this TMPDIR: every one the script started inherits it.
QStringList ProcessesOf(const QString& tmp) {
    QStringList found;
    const QByteArray mark = "TMPDIR=" + tmp.toUtf8() + '\0';
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().contains(mark))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        found << pid + QLatin1Char(' ') + QString::fromUtf8(cmdline.readAll().replace('\0', ' '));
    }
    return found;
}

QStringList LeftIn(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The script in a TMPDIR of its own and a process group of its own, as a terminal's job.
class FarmSim : public ::testing::Test {
protected:
    void Start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        script.setProcessEnvironment(env);
        script.setChildProcessModifier([] { ::setpgid(0, 0); });
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(BC_SOURCE_DIR "/scripts/farm-sim"), args);
        ASSERT_TRUE(script.waitForStarted(10000));
    }

    // Waits for the end, keeping what the script said; false when it did not end in time.
    bool Finish(std::chrono::milliseconds limit) {
        const bool ended = WaitUntil(
            [&] {
                said += script.readAll();
                return script.state() == QProcess::NotRunning;
            },
            limit);
        said += script.readAll();
        return ended;
    }

    void ExpectNothingLeft() {
        EXPECT_EQ(ProcessesOf(tmp.path()), QStringList()) << said.toStdString();
        EXPECT_EQ(LeftIn(tmp.path()), QStringList()) << said.toStdString();
    }

    void TearDown() override {
        if (script.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(script.processId()), SIGKILL);
            script.waitForFinished(10000);
        }
    }

    TempHome tmp;
    QProcess script;
    QByteArray said;
};

// Five rigs, four faults: each faulted rig's rule fires and its notification reaches the
// webhook, the fifth rig stays quiet, and nothing the script made outlives it.
TEST_F(FarmSim, EachFaultAlertsWithItsRuleAndNothingElse) {
    Start({QStringLiteral("5"), QStringLiteral("--settle"), QStringLiteral("10"),
           QStringLiteral("--deadline"), QStringLiteral("170")});
    ASSERT_TRUE(Finish(std::chrono::seconds(250))) << said.toStdString();
    if (script.exitCode() == kPrometheusCannotStart)
        GTEST_SKIP() << said.toStdString();
    EXPECT_EQ(script.exitCode(), 0) << said.toStdString();
    // What reached the webhook, as the script lists it.
    for (const char* line :
         {"firing BrindlecoveLinkLost rig-001", "firing BrindlecoveCardLost rig-002",
          "firing BrindlecoveCheckFailing rig-003", "firing BrindlecoveClientAbsent rig-004"})
        EXPECT_TRUE(said.contains(line)) << line << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains("rig-005:")) << said.toStdString();
    ExpectNothingLeft();
}

// Stopped while the farm runs: by SIGTERM to the script, or by Ctrl+C in its terminal, which
// reaches the script, Prometheus, Alertmanager and every rig at once.
struct FarmStopCase {
    const char* name;
    bool wholeGroup;
    int signal;
};

class FarmSimStop : public FarmSim, public ::testing::WithParamInterface<FarmStopCase> {};

TEST_P(FarmSimStop, LeavesNoProcessAndNoFile) {
    Start({QStringLiteral("3"), QStringLiteral("--settle"), QStringLiteral("600")});
    const bool running = WaitUntil(
        [&] {
            said += script.readAll();
            return script.state() != QProcess::Running ||
                   said.contains("the farm runs for 600 s before the faults");
        },
        std::chrono::seconds(120));
    if (script.state() != QProcess::Running && script.exitCode() == kPrometheusCannotStart)
        GTEST_SKIP() << said.toStdString();
    ASSERT_TRUE(running && script.state() == QProcess::Running) << said.toStdString();
    EXPECT_FALSE(ProcessesOf(tmp.path()).isEmpty());

    if (GetParam().wholeGroup)
        ::kill(-static_cast<pid_t>(script.processId()), GetParam().signal);
    else
        ::kill(static_cast<pid_t>(script.processId()), GetParam().signal);
    ASSERT_TRUE(Finish(std::chrono::seconds(40))) << said.toStdString();
    EXPECT_EQ(script.exitCode(), 128 + GetParam().signal) << said.toStdString();
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(, FarmSimStop,
                         ::testing::Values(FarmStopCase{"TermToTheScript", false, SIGTERM},
                                           FarmStopCase{"CtrlCToTheWholeJob", true, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
