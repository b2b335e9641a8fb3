#include "platform/linux/SystemdUnitRestart.h"
#include "support/HttpTestServer.h"
#include "support/MinerChild.h"
#include "support/PrivateBus.h"
#include "support/ShellScript.h"
#include "support/SupervisedClient.h"

#include <QUuid>

#include <csignal>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The miner's process is gone at second 55: the miner is restarted first (by its unit through a
// stand-in systemd on a bus of the test's own, or by a real command), the check is held for the
// grace (2 s), and second 175 tells whether it came back or the PC is restarted after all.
struct LadderCase {
    const char* name;
    bool byUnit;
    bool comesBack; // the restart brings a process of the name back
    bool dryRun;
    bool refused; // the stand-in systemd refuses the unit
    // The miner restart's second line (after "restarting the miner"), with NAME and HOW filled in;
    // empty: none.
    const char* ended;
    // When the reset byte first reaches the board: 0 never.
    int resetAt;
};

const LadderCase kLadderCases[] = {
    {"UnitBringsTheMinerBack", true, true, false, false, "miner restarted (HOW)", 0},
    {"UnitRestartedButTheMinerStaysGone", true, false, false, false, "miner restarted (HOW)", 175},
    {"UnitRefusedThenThePcAtTheNextCount", true, false, false, true,
     "miner restart failed (HOW): systemd did not take the restart: Access denied", 115},
    {"CommandBringsTheMinerBack", false, true, false, false,
     "miner restarted (HOW): xmrig miner started again", 0},
    {"CommandRanButTheMinerStaysGone", false, false, false, false,
     "miner restarted (HOW): xmrig miner started again", 175},
    {"DryRunByUnitOnlySaysIt", true, false, true, false, "", 0},
    {"DryRunByCommandOnlySaysIt", false, false, true, false, "", 0},
};

void PrintTo(const LadderCase& c, std::ostream* os) {
    *os << c.name;
}

class MinerRemedyLadder : public ::testing::TestWithParam<LadderCase>, public SupervisedClient {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        systemd.refuse = GetParam().refused;
        if (GetParam().comesBack)
            systemd.onRestart = [this](const QString&) {
                miner = std::make_unique<MinerChild>(link, "1000");
            };
        ASSERT_TRUE(systemd.Start(bus.address()));
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), link));
        adjustServices = [this](ClientServices& services) {
            services.unitRestart = std::make_unique<platform::SystemdUnitRestart>(bus.address());
        };
    }
    void TearDown() override {
        // The miner the command started is no child of the test's: ended by its number.
        const QByteArray pid = home.read(QStringLiteral("miner.pid")).trimmed();
        if (!pid.isEmpty())
            ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
    }

    // The command as brindlecove.ini writes it: a script of the test's and one quoted argument.
    QString command() {
        const QByteArray start =
            GetParam().comesBack ? "'" + link.toUtf8() + "' 1000 >/dev/null 2>&1 &\necho $! > '" +
                                       home.file(QStringLiteral("miner.pid")).toUtf8() + "'\n"
                                 : QByteArray();
        const QString script = WriteShellScript(home, QStringLiteral("restart-miner"),
                                                start + "echo \"$1 started again\"\necho more\n");
        return script + QStringLiteral(" \"xmrig miner\"");
    }

    // The miner the restart brought back falls again.
    void EndTheMiner() {
        if (miner) {
            miner.reset();
            return;
        }
        const QByteArray pid = home.read(QStringLiteral("miner.pid")).trimmed();
        ASSERT_FALSE(pid.isEmpty());
        ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
        // Not the test's child: gone, or a zombie until whoever took it reaps it.
        ASSERT_TRUE(WaitUntil([&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        }));
    }

    QString filled(const char* line, const QString& how) const {
        return QString::fromUtf8(line).replace(QStringLiteral("HOW"), how);
    }

    // The records of ResetHistory.jsonl of one kind.
    QList<HistoryRecord> records(HistoryKind kind) const {
        QList<HistoryRecord> found;
        for (const QByteArray& line : home.read(QStringLiteral("ResetHistory.jsonl")).split('\n'))
            if (const std::optional<HistoryRecord> record = ParseRecordLine(line);
                record && record->kind == kind)
                found << *record;
        return found;
    }

    // Second 55, 115 or 175: the reset byte arrives from the case's second on (the check fails
    // again each minute), never before.
    void ExpectResetAt(int second) {
        TickAt(second);
        const bool expected = GetParam().resetAt != 0 && second >= GetParam().resetAt;
        EXPECT_EQ(ResetArrives(expected ? 10000ms : 300ms), expected) << "second " << second << "\n"
                                                                      << runLog().toStdString();
    }

    PrivateBus bus;
    StandInSystemd systemd;
    // comm keeps 15 bytes: the name stays within them.
    const QString name =
        QStringLiteral("bcr") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString link = home.file(name);
    std::unique_ptr<MinerChild> miner;
};

TEST_P(MinerRemedyLadder, TheMinerFirstThenThePcOnlyIfTheCountRunsOutAgain) {
    const LadderCase& c = GetParam();
    const QString unit = QStringLiteral("bcminer.service");
    const QString how = c.byUnit ? unit : command();
    home.write(QStringLiteral("brindlecove.ini"),
               "ProcessName=" + name.toUtf8() + "\n" +
                   // The INI file's own quotes around a value with quotes of its own.
                   (c.byUnit
                        ? "MinerRestartUnit=" + unit.toUtf8()
                        : "MinerRestartCommand=\"" + how.toUtf8().replace("\"", "\\\"") + "\"") +
                   "\nMinerRestartGraceSeconds=2\nDryRun=" + (c.dryRun ? "true" : "false") + "\n");
    Make(QByteArrayLiteral(":0.brindlecove-none"));
    StartLinked();
    const MinerRemedy& remedy = *app->parts().checks.minerRemedy;

    ExpectResetAt(55);
    ASSERT_TRUE(WaitUntil([&] { return !remedy.restarting(); })) << "the restart never ended";
    const QString seen = QStringLiteral("process stopped: %1 (no such process)").arg(name);
    const QString asked = c.dryRun
                              ? QStringLiteral("] : would restart the miner (dry run) (%1): %2")
                              : QStringLiteral("] : restarting the miner (%1): %2");
    EXPECT_EQ(runLog().count(asked.arg(how, seen)), 1) << runLog().toStdString();
    if (*c.ended) {
        EXPECT_EQ(runLog().count(QStringLiteral("] : ") + filled(c.ended, how) + "\r\n"), 1)
            << runLog().toStdString();
    }
    EXPECT_EQ(systemd.calls.size(), c.byUnit && !c.dryRun ? 1 : 0);

    // Within the grace a miner still gone asks nothing (unless the restart failed: no grace).
    ExpectResetAt(115);
    TickAt(116);
    ExpectResetAt(175);

    // Back and passing, the ladder starts over: the miner's next fall restarts the miner again.
    if (c.comesBack) {
        EndTheMiner();
        ExpectResetAt(235);
        ASSERT_TRUE(WaitUntil([&] { return !remedy.restarting(); }));
    }
    EXPECT_EQ(runLog().count(QStringLiteral("restarting the miner")),
              c.dryRun ? 0 : (c.comesBack ? 2 : 1))
        << runLog().toStdString();
    EXPECT_EQ(runLog().count(QStringLiteral("] : would restart (dry run): ") + seen),
              c.dryRun ? 1 : 0)
        << runLog().toStdString();

    const QList<HistoryRecord> restarts = records(HistoryKind::MinerRestart);
    ASSERT_EQ(restarts.size(), c.comesBack ? 2 : 1);
    EXPECT_EQ(restarts[0].check, QStringLiteral("process"));
    EXPECT_EQ(restarts[0].reason.words, seen);
    EXPECT_EQ(restarts[0].how, how);
    EXPECT_EQ(restarts[0].dryRun, c.dryRun);
    const QList<HistoryRecord> resets = records(HistoryKind::Reset);
    ASSERT_EQ(resets.size(), c.comesBack ? 0 : 1);
    if (!resets.isEmpty()) {
        EXPECT_EQ(resets[0].reason.code, QStringLiteral("process-stopped"));
        EXPECT_EQ(resets[0].dryRun, c.dryRun);
    }
}

INSTANTIATE_TEST_SUITE_P(Ladder, MinerRemedyLadder, ::testing::ValuesIn(kLadderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The restart command hangs: the tick that asked for it returns at once, the board keeps being
// fed, and the core's second goes on.
struct MinerRestartHanging : ::testing::Test, SupervisedClient {};

TEST_F(MinerRestartHanging, TheFeedAndTheCoreGoOnWhileTheCommandHangs) {
    const QString script =
        WriteShellScript(home, QStringLiteral("restart-miner"), "exec sleep 30\n");
    home.write(QStringLiteral("brindlecove.ini"),
               "ProcessName=bcr-hang-none\nMinerRestartCommand=" + script.toUtf8() + "\n");
    Make(QByteArrayLiteral(":0.brindlecove-none"));
    ::StartLinked(*app, board);
    const MinerRemedy& remedy = *app->parts().checks.minerRemedy;

    TickAt(55);
    ASSERT_TRUE(remedy.restarting()) << runLog().toStdString();
    const std::int32_t second = app->state().RunSeconds;
    board.drain();
    QByteArray fed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            fed += board.drain();
            return fed.size() >= 3 && app->state().RunSeconds >= second + 3;
        },
        10s))
        << "fed " << fed.size() << " bytes";
    EXPECT_TRUE(remedy.restarting()) << "fed while the command hung";
    EXPECT_FALSE(fed.contains(char(0xFF)));
}

// The hashrate's count runs out: the miner is restarted, the failures within the grace are not
// counted, and the count starts again from nothing before the PC is restarted.
struct HashrateLadder : ::testing::Test, SupervisedClient {
    HttpTestServer miner;

    void FetchAt(std::int32_t second, int fetches) {
        TickAt(second);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return miner.count(QStringLiteral("/summary")) == fetches &&
                       !app->parts().checks.hashrateCheck->fetching() &&
                       !app->parts().checks.minerRemedy->restarting();
            },
            10s))
            << "fetch " << fetches << " never ended";
    }
};

TEST_F(HashrateLadder, TheCountStartsAgainAfterTheMinerRestart) {
    miner.respond(QStringLiteral("/summary"), 200, R"({"hashrate": 0})");
    const QString script =
        WriteShellScript(home, QStringLiteral("restart-miner"), "echo xmrig restarted\n");
    home.write(QStringLiteral("brindlecove.ini"),
               "MinerUrl=" + miner.url(QStringLiteral("/summary")).toUtf8() +
                   "\nMinerValue=/hashrate\nMinerFailures=2\nMinerRestartCommand=" +
                   script.toUtf8() + "\nMinerRestartGraceSeconds=2\n");
    Make();
    StartLinked();

    FetchAt(40, 1);
    FetchAt(100, 2);
    EXPECT_FALSE(ResetArrives(300ms)) << "the miner first";
    EXPECT_TRUE(
        runLog().contains(QStringLiteral("] : restarting the miner (%1): hashrate 0 ").arg(script)))
        << runLog().toStdString();
    EXPECT_TRUE(runLog().contains(
        QStringLiteral("] : miner restarted (%1): xmrig restarted\r\n").arg(script)));
    FetchAt(160, 3);
    EXPECT_TRUE(runLog().contains(QStringLiteral("(not counted while the miner restarts)")))
        << runLog().toStdString();
    TickAt(161);
    FetchAt(220, 4);
    EXPECT_FALSE(ResetArrives(300ms)) << "one failure after the grace";
    EXPECT_EQ(app->parts().checks.hashrateCheck->failuresInARow(), 1);
    FetchAt(280, 5);
    ASSERT_TRUE(ResetArrives()) << runLog().toStdString();
    EXPECT_EQ(runLog().count(QStringLiteral("restarting the miner")), 1);

    const QList<HistoryRecord> resets = this->resets();
    ASSERT_EQ(resets.size(), 1);
    EXPECT_EQ(resets[0].reason.code, QStringLiteral("miner-hashrate"));
    EXPECT_TRUE(resets[0].reason.words.endsWith(QStringLiteral("(2 times)")))
        << resets[0].reason.words.toStdString();
}

} // namespace
