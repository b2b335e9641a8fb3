#include "../daemon/ServiceHarness.h"
#include "PackageTools.h"
#include "support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// The try-out's own folder, which scripts/run makes under TMPDIR.
QString TryOutFolder(const QString& tmp) {
    const QStringList found = QDir(tmp).entryList({QStringLiteral("brindlecove-tryout.*")},
                                                  QDir::Dirs | QDir::NoDotAndDotDot);
    return found.isEmpty() ? QString() : QDir(tmp).filePath(found.first());
}

// How the try-out is ended: SIGTERM to the script, or Ctrl+C in its terminal, which sends SIGINT
// to the script, the program, its helpers and the board all at once.
struct StopCase {
    const char* name;
    bool wholeGroup;
};

class TryOut : public ::testing::TestWithParam<StopCase> {};

// `scripts/run --simulated-board` on this build, as a user whose HOME and XDG folders are
// fresh: the program links the simulated board, writes no autostart entry, and once stopped
// nothing is left in the user's folders or in TMPDIR.
TEST_P(TryOut, SimulatedBoardLeavesNothingBehind) {
    TempHome user;
    QDir(user.path()).mkpath(QStringLiteral("home"));
    QDir(user.path()).mkpath(QStringLiteral("tmp"));
    QTcpServer closed; // the vendor's server: a port that refuses
    closed.listen(QHostAddress::LocalHost, 0);
    const QString vendorHost = QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = user.file(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("TMPDIR"), user.file(QStringLiteral("tmp")));
    env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), vendorHost);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("BRINDLECOVE_HOME"));
    const QString display = qEnvironmentVariable("BRINDLECOVE_TEST_DISPLAY");
    if (display.isEmpty()) {
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), display);
    }

    QProcess run;
    run.setProcessEnvironment(env);
    run.setChildProcessModifier([] { ::setpgid(0, 0); }); // a terminal's job of its own
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(BC_SOURCE_DIR "/scripts/run"), {QStringLiteral("--simulated-board")});
    ASSERT_TRUE(run.waitForStarted(10000));
    QString tryout;
    const bool linked = WaitUntil(
        [&] {
            tryout = TryOutFolder(user.file(QStringLiteral("tmp")));
            QFile log(tryout + QStringLiteral("/files/RunLog.txt"));
            return run.state() != QProcess::Running ||
                   (log.open(QIODevice::ReadOnly) && log.readAll().contains("看门狗已连接"));
        },
        std::chrono::milliseconds(60000));
    ASSERT_TRUE(linked && run.state() == QProcess::Running) << run.readAll().toStdString();
    EXPECT_FALSE(
        QFile::exists(tryout + QStringLiteral("/home/.config/autostart/brindlecove.desktop")));
    EXPECT_TRUE(QDir(tryout + QStringLiteral("/home/.config/autostart")).isEmpty());

    if (GetParam().wholeGroup)
        ::kill(-static_cast<pid_t>(run.processId()), SIGINT);
    else
        run.terminate();
    EXPECT_TRUE(run.waitForFinished(30000));
    const std::string said = run.readAll().toStdString();
    EXPECT_EQ(FilesUnder(home), QStringList()) << said;
    EXPECT_EQ(QDir(user.file(QStringLiteral("tmp")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList())
        << said;
}

INSTANTIATE_TEST_SUITE_P(, TryOut,
                         ::testing::Values(StopCase{"TermToTheScript", false},
                                           StopCase{"CtrlCToTheWholeJob", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
