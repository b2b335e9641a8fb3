/*
 * Runs small shell scripts through ProcessCommandRun with an output cap of 4096 bytes and checks
 * how each command ended, its exit code, the output kept and whether it was cut. The callback must
 * come exactly once and only after Run has returned. Two further tests check that destroying the
 * runner kills a command still running without calling back, and that a command started while
 * SIGPIPE and SIGXFSZ are ignored in the test process sees neither ignored.
 */
#include "platform/linux/ProcessCommandRun.h"
#include "platform/linux/WriteSignals.h"
#include "support/ShellScript.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace std::chrono_literals;
using End = platform::CommandResult::End;

namespace {

struct CommandCase {
    const char* name;
    QByteArray script; // empty: a program that does not exist
    std::chrono::milliseconds limit;
    End end;
    int exitCode;
    QByteArray output; // what was kept, in full
    bool cut;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// A megabyte on the pipe: the command must not block on it, and only the first 4 KB are kept.
const QByteArray kChatty = "head -c 1048576 /dev/zero | tr '\\0' x\n";

// KilledBySignal has the shell kill itself with SIGKILL, so it ends as Crashed; the hanging script
// uses exec so sleep replaces the shell and the 300 ms limit kills that one process.
// ReadsNothingFromItsInput only ends because cat finds its input already at an end.
const CommandCase kCommandCases[] = {
    {"SaysItsLinesAndEnds", "echo 'restarted xmrig'\necho second\n", 20s, End::Exited, 0,
     "restarted xmrig\nsecond\n", false},
    {"ErrorOutputIsReadToo", "echo 'no such unit' >&2\nexit 3\n", 20s, End::Exited, 3,
     "no such unit\n", false},
    {"KilledBySignal", "kill -9 $$\n", 20s, End::Crashed, -1, "", false},
    {"HangsPastItsLimitAndIsKilled", "echo waiting\nexec sleep 30\n", 300ms, End::TimedOut, -1,
     "waiting\n", false},
    {"ChattyOutputIsCutAndNeverBlocks", kChatty, 20s, End::Exited, 0, QByteArray(4096, 'x'), true},
    {"ReadsNothingFromItsInput", "cat\necho done\n", 20s, End::Exited, 0, "done\n", false},
    {"MissingProgram", "", 20s, End::NotStarted, -1, "", false},
};

class ProcessCommandRunCase : public ::testing::TestWithParam<CommandCase> {
protected:
    TempHome home;
};

TEST_P(ProcessCommandRunCase, EndsAsTheCommandDid) {
    const CommandCase& c = GetParam();
    // An empty script means a path in the scratch home where nothing is written, which ends as
    // NotStarted.
    const QString program = c.script.isEmpty()
                                ? home.file(QStringLiteral("no-such-command"))
                                : WriteShellScript(home, QStringLiteral("restart-miner"), c.script);
    platform::ProcessCommandRun run;
    std::optional<platform::CommandResult> result;
    int told = 0;
    run.Run({program, QStringLiteral("an argument")}, c.limit, 4096,
            [&](const platform::CommandResult& ended) {
                result = ended;
                ++told;
            });
    // Even a program that cannot start must be reported later, not during Run.
    EXPECT_FALSE(result) << "told from inside Run";
    // 25 seconds is past the 20-second limit most rows use, so a row that reaches its limit still
    // ends before the wait does.
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 25s)) << "never ended";
    // The pause gives a second callback time to arrive, which told == 1 would then catch.
    Settle(100ms);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(result->end, c.end);
    // Exit codes are compared only for Exited rows; the other rows list -1 without it being
    // checked.
    if (c.end == End::Exited) {
        EXPECT_EQ(result->exitCode, c.exitCode);
    }
    EXPECT_EQ(result->output, c.output);
    EXPECT_EQ(result->cut, c.cut);
    // An error text is expected exactly for NotStarted.
    EXPECT_EQ(result->error.isEmpty(), c.end != End::NotStarted) << result->error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, ProcessCommandRunCase, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A command still running when the runner goes is killed, and nobody is told.
TEST(ProcessCommandRun, GoingKillsWhatRunsAndTellsNobody) {
    TempHome home;
    const QString pidFile = home.file(QStringLiteral("pid"));
    // The script records its own pid, then exec makes sleep take over that same pid.
    const QString program = WriteShellScript(
        home, QStringLiteral("hang"), "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 30\n");
    bool told = false;
    {
        platform::ProcessCommandRun run;
        run.Run({program}, 20s, 4096, [&](const platform::CommandResult&) { told = true; });
        // The runner goes out of scope only after the pid file shows the command is running.
        ASSERT_TRUE(WaitUntil([&] { return !home.read(QStringLiteral("pid")).isEmpty(); }));
    }
    const QByteArray pid = home.read(QStringLiteral("pid")).trimmed();
    Settle(100ms);
    EXPECT_FALSE(told);
    // With the runner gone, no /proc entry may remain for that pid.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)))
        << "still running";
}

// The programs ignore SIGPIPE and SIGXFSZ, and an ignored signal stays ignored across exec: the
// miner's command gets both back at their defaults, as any program expects them (a `yes | head`
// in it must end).
TEST(ProcessCommandRun, TheCommandGetsTheWriteSignalsAtTheirDefaults) {
    TempHome home;
    const QString program =
        WriteShellScript(home, QStringLiteral("signals"), "grep '^SigIgn:' /proc/self/status\n");
    // Ignored in the test process before Run, so the command would inherit them ignored unless the
    // runner resets them; they are restored before the ASSERT so a failure does not leave them
    // ignored for later tests.
    platform::IgnoreWriteSignals();
    platform::ProcessCommandRun run;
    std::optional<platform::CommandResult> result;
    run.Run({program}, 20s, 4096, [&](const platform::CommandResult& ended) { result = ended; });
    const bool ended = WaitUntil([&] { return result.has_value(); }, 25s);
    platform::RestoreWriteSignals();
    ASSERT_TRUE(ended);
    const QByteArray line = result->output.trimmed();
    ASSERT_TRUE(line.startsWith("SigIgn:")) << line.toStdString();
    bool number = false;
    // mid(7) skips "SigIgn:", and the rest is a hex mask in which signal n is bit n - 1.
    const qulonglong ignored = line.mid(7).trimmed().toULongLong(&number, 16);
    ASSERT_TRUE(number) << line.toStdString();
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << "SIGPIPE ignored in the command";
    EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0U) << "SIGXFSZ ignored in the command";
}

} // namespace
