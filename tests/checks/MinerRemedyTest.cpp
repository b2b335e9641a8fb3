/*
 * Runs a restart command through MinerRemedy, placed before a MinerProcessCheck whose pid file
 * never exists, so every scheduled round fails. The command is either a shell script from the row
 * or a program path that does not exist. MinerRestart events heard on the log's sink are kept in
 * order, and each reset reason that passes the remedy is counted. Each row checks how the
 * command's end is reported, then counts the reset requests over three failing rounds, with two
 * Ticks between the second and third.
 */
#include "checks/MinerRemedy.h"
#include "checks/MinerProcessCheck.h"
#include "platform/linux/ProcessCommandRun.h"
#include "platform/linux/SystemdUnitRestart.h"
#include "support/LinuxFiles.h"
#include "support/ShellScript.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Stage = event::MinerRestart::Stage;

namespace {

// How the restart command's end reads in the log, with the limit cut short, and what follows:
// a failed restart leaves no grace (the PC at the next count), a done one holds the check.
struct CommandEndRow {
    const char* name;
    QByteArray script; // empty: a program that does not exist
    Stage stage;
    QString detail; // Done: the first line; Failed: what went wrong
    // When set, only the start of the detail is compared, because the row does not fix the text
    // after it.
    bool detailIsPrefix = false;
};

void PrintTo(const CommandEndRow& row, std::ostream* os) {
    *os << row.name;
}

// The remedy's limit of 300ms, given where it is built, is what the hanging row reads as "0.3 s".
const CommandEndRow kCommandEnds[] = {
    {"ItsFirstLineIsSaid", "echo '  xmrig restarted  '\necho second\n", Stage::Done,
     QStringLiteral("xmrig restarted")},
    {"ALongLineIsCutAt4Kb", "head -c 10000 /dev/zero | tr '\\0' x\n", Stage::Done,
     QString(4096, u'x')},
    {"AFloodAfterItsFirstLineCostsNothing", "echo started\nhead -c 1048576 /dev/zero\n",
     Stage::Done, QStringLiteral("started")},
    {"NonZeroExitFails", "echo 'Unit xmrig.service not found.' >&2\nexit 5\n", Stage::Failed,
     QStringLiteral("exit status 5: Unit xmrig.service not found.")},
    {"HangingPastItsLimitIsKilled", "echo waiting\nexec sleep 30\n", Stage::Failed,
     QStringLiteral("no end within 0.3 s, killed: waiting")},
    {"EndedBySignalFails", "kill -9 $$\n", Stage::Failed, QStringLiteral("ended by a signal")},
    {"MissingProgramFails", "", Stage::Failed, QStringLiteral("cannot start: "), true},
};

struct MinerRemedyCommand : ::testing::TestWithParam<CommandEndRow> {
    MinerRemedyCommand() {
        heard = log.events().Subscribe([this](const event::Event& event) {
            if (const auto* restart = std::get_if<event::MinerRestart>(&event))
                said.push_back(*restart);
        });
        // The lambda counts every reset reason the remedy lets through to the PC.
        remedy.StandBefore(check, {{}, [this](const event::ResetReason&) { ++pcAsked; }});
    }

    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file(QStringLiteral("RunLog.txt")), SharedLinuxFiles()};
    event::EventSink::Subscription heard;
    std::vector<event::MinerRestart> said;
    int pcAsked = 0;
    // A pid file that is not there: the miner's process fails each round.
    MinerProcessCheck check{state, log,
                            [this] {
                                // The name is left empty, so only the pid file is watched.
                                return MinerProcessCheck::Target{{}, home.file("miner.pid")};
                            },
                            LinuxFiles()};
    // Never asked: the command is the restart here.
    platform::SystemdUnitRestart units{QStringLiteral("unix:path=/nonexistent")};
    platform::ProcessCommandRun commands;
    MinerRemedy::Settings settings;
    MinerRemedy remedy{[this](const event::Event& event) { log.Write(event); }, units, commands,
                       [this] { return settings; }, 300ms};
};

TEST_P(MinerRemedyCommand, ItsEndIsSaidAndDecidesTheGrace) {
    const CommandEndRow& row = GetParam();
    const QString program = row.script.isEmpty()
                                ? home.file(QStringLiteral("no-such-command"))
                                : WriteShellScript(home, QStringLiteral("restart"), row.script);
    settings = {{}, program, {program}, 2, false};

    // The first failing round is expected to start the command; the test then waits up to 10 s for
    // it to end.
    check.RunScheduled();
    ASSERT_TRUE(remedy.restarting());
    ASSERT_TRUE(WaitUntil([&] { return !remedy.restarting(); }, 10s));
    // Exactly two events are expected: Asked, then the command's end.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].stage, Stage::Asked);
    EXPECT_EQ(said[1].stage, row.stage);
    EXPECT_EQ(said[1].check, QStringLiteral("process"));
    EXPECT_EQ(said[1].how, program);
    if (row.detailIsPrefix) {
        EXPECT_TRUE(said[1].detail.startsWith(row.detail)) << said[1].detail.toStdString();
    } else {
        EXPECT_EQ(said[1].detail, row.detail);
    }

    // The second failing round reaches the PC after a failed command (count 1), but is held after
    // a done one (count 0).
    check.RunScheduled();
    EXPECT_EQ(pcAsked, row.stage == Stage::Failed ? 1 : 0) << "within the grace";
    remedy.Tick();
    remedy.Tick();
    EXPECT_EQ(remedy.graceLeft(), 0);
    // The third round, after two Ticks bring graceLeft to 0, reaches the PC: 2 after a failed
    // command, 1 after a done one.
    check.RunScheduled();
    EXPECT_EQ(pcAsked, row.stage == Stage::Failed ? 2 : 1) << "the count ran out again";
    EXPECT_EQ(said.size(), 2u) << "the miner is restarted once";
}

INSTANTIATE_TEST_SUITE_P(Ends, MinerRemedyCommand, ::testing::ValuesIn(kCommandEnds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
