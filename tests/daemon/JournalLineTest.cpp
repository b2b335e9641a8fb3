#include "daemon/JournalLine.h"
#include "core/EventText.h"
#include "core/RunLog.h"
#include "daemon/JournalLogBox.h"
#include "history/HistoryRecorder.h"
#include "platform/linux/ProcBootInfo.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The service's standard error as the run log writes to it.
struct JournalRun {
    JournalRun() { state.Language = 0; }
    TempHome home;
    MonitorState state;
    QByteArray out;
    JournalLogBox box{[this](const QByteArray& bytes) { out += bytes; }};
    RunLog log{state, box, home.file(QStringLiteral("RunLog.txt")), SharedLinuxFiles()};
};

struct PriorityCase {
    const char* name;
    event::Event event;
    int priority;
};

void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.name;
}

const event::ResetReason kAppStopped{event::ResetAsk::Check, QStringLiteral("app-stopped"),
                                     QStringLiteral("application stopped: miner")};

class JournalPriority : public ::testing::TestWithParam<PriorityCase> {};

// Each line goes out at the priority of the event that made it, whatever its words say.
TEST_P(JournalPriority, TheEventsSeverityGivesThePriority) {
    JournalRun run;
    run.log.Write(GetParam().event);
    const QByteArray expected = '<' + QByteArray::number(GetParam().priority) + '>' +
                                event::LogLine(GetParam().event, 0).toUtf8() + '\n';
    EXPECT_EQ(run.out, expected);
}

using event::LineId;
using event::Note;

INSTANTIATE_TEST_SUITE_P(
    , JournalPriority,
    ::testing::Values(
        PriorityCase{"StartUp", Note{LineId::SystemStartup, {}}, 6},
        PriorityCase{"SerialLinked",
                     event::LinkFound{{event::BoardInfo::Transport::Serial,
                                       QStringLiteral("/dev/ttyS0"), QStringLiteral("3.0105"), 0}},
                     6},
        PriorityCase{"PreviousRunFirst", event::PreviousRunVerdict{}, 6},
        PriorityCase{"PreviousRunKilled",
                     event::PreviousRunVerdict{event::PreviousRunVerdict::End::SilentThisBoot,
                                               QDateTime::currentDateTime(),
                                               {}},
                     4},
        PriorityCase{"HostReached",
                     event::CheckOutcome{QStringLiteral("host"), true, false,
                                         QStringLiteral("链接:example.com正常!"),
                                         event::Severity::Info},
                     6},
        PriorityCase{"HostLost",
                     event::CheckOutcome{QStringLiteral("host"), false, false,
                                         QStringLiteral("Cannot link:example.com!System restart "
                                                        "later!"),
                                         event::Severity::Warning},
                     4},
        PriorityCase{"ManualRestart", Note{LineId::ManualRestart, {}}, 4},
        PriorityCase{"SystemRestart", Note{LineId::SystemRestart, {}}, 4},
        PriorityCase{"SyncLate", Note{LineId::SyncLate, {}}, 4},
        PriorityCase{"NotYetOnDisk", Note{LineId::NotYetOnDisk, {QStringLiteral("the run log")}},
                     4},
        PriorityCase{"WritesDropped", Note{LineId::WritesDropped, {QStringLiteral("3")}}, 4},
        PriorityCase{"CardsUncounted", Note{LineId::CardsUncounted, {QStringLiteral("x")}}, 3},
        PriorityCase{"HeldBack",
                     event::RestartHeldBack{kAppStopped, QStringLiteral("2 restarts within 24 h")},
                     4},
        PriorityCase{"DryRunOn", Note{LineId::DryRunOn, {}}, 5},
        PriorityCase{"WouldRestart", event::RestartDry{kAppStopped}, 5},
        // Words of a restart or of a success in an error's args do not move it.
        PriorityCase{"HistoryUnwritable",
                     event::FileProblem{QStringLiteral("/x/ResetHistory.jsonl"),
                                        QStringLiteral("/x/ResetHistory.jsonl could not be "
                                                       "written: No space left on device"),
                                        event::Severity::Error,
                                        event::FileProblem::Owner::ResetHistory},
                     3},
        PriorityCase{"HistoryNoBootId",
                     event::FileProblem{{},
                                        QStringLiteral("no boot id: No such file or directory"),
                                        event::Severity::Warning,
                                        event::FileProblem::Owner::ResetHistory},
                     4},
        PriorityCase{"NoDisplay", Note{LineId::NoDisplayForChecks, {QStringLiteral("x")}}, 3},
        PriorityCase{"ConfigKept",
                     Note{LineId::ConfigKept,
                          {QStringLiteral("config.inf"), QStringLiteral("no TimedRestartDays")}},
                     3},
        PriorityCase{"DryRunUnreadable",
                     Note{LineId::ExtraSettingsProblem,
                          {QStringLiteral("Cannot read DryRun=Restart in brindlecove.ini: a "
                                          "switch is true/false, yes/no, on/off or 1/0; DRY RUN: "
                                          "no reset goes out")}},
                     3},
        PriorityCase{"ManagerUnreachable",
                     Note{LineId::ServiceManagerUnreachable, {QStringLiteral("refused")}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalEvents, EventsWithoutALineWriteNothing) {
    JournalRun run;
    run.log.Write(event::FeedSent{std::chrono::steady_clock::now()});
    run.log.Write(event::LinkLost{});
    run.log.Write(event::LinkFound{{event::BoardInfo::Transport::Hid, {}, {}}, false});
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.box.text().isEmpty());
}

// The reset history that the disk refuses is a problem the admin must see, not information.
TEST(JournalEvents, AnUnwritableResetHistoryIsAnError) {
    JournalRun run;
    ResetHistory nowhere(run.home.file(QStringLiteral("gone")), LinuxFiles());
    platform::ProcBootInfo boot(QStringLiteral("/proc"));
    HistoryRecorder recorder(
        nowhere, boot, [] { return QDateTime::currentDateTime(); },
        [&run](const event::Event& event) { run.log.Write(event); });
    EXPECT_FALSE(recorder.RecordStart());
    EXPECT_TRUE(run.out.startsWith("<3>Reset history: " + nowhere.filePath().toUtf8()))
        << run.out.toStdString();
}

// The run log's own file problem goes to the box alone, as an error.
TEST(JournalEvents, AnUnwritableRunLogIsAnError) {
    TempHome home;
    MonitorState state;
    QByteArray out;
    JournalLogBox box([&out](const QByteArray& bytes) { out += bytes; });
    RunLog log(state, box, home.file(QStringLiteral("no/such/RunLog.txt")), SharedLinuxFiles());
    log.Write(event::Note{LineId::SystemStartup, {}});
    EXPECT_TRUE(out.startsWith("<6>System startup!\n<3>Cannot write the run log "))
        << out.toStdString();
}

TEST(JournalLogBox, EachFinishedLineIsOneUtf8LineWithItsPrefix) {
    QByteArray out;
    JournalLogBox box([&out](const QByteArray& bytes) { out += bytes; });
    box.appendLine(QStringLiteral("系统开机!"), event::Severity::Info);
    box.append(QStringLiteral("half"));
    EXPECT_EQ(out, QByteArray("<6>系统开机!\n")) << "a line waits for its end";
    box.append(QStringLiteral(" a line\r\n"));
    box.appendLine(QStringLiteral("无法写入运行日志 x"), event::Severity::Error);
    EXPECT_EQ(out, QByteArray("<6>系统开机!\n<6>half a line\n<3>无法写入运行日志 x\n"));
    EXPECT_EQ(box.text(), QStringLiteral("系统开机!\r\nhalf a line\r\n无法写入运行日志 x\r\n"));
    box.setText(QString());
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_EQ(JournalLine::Format(QStringLiteral("a\nb"), 3), QByteArray("<3>a b\n"));
}

} // namespace
