#include "checks/MinerProcessCheck.h"
#include "support/LinuxFiles.h"
#include "support/MinerChild.h"
#include "support/ProcTree.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

enum class By { Name, NameInCommandLine, LongName, PidFile };
enum class Miner {
    Running,
    Stopped,
    Zombie,
    Gone,
    PidFileStale,
    PidFileMissing,
    PidFileFolder,
    PidFileGarbage,
    PidFileEmpty,
    PidFileNegative
};

struct ProcessRow {
    const char* name;
    By by;
    Miner miner;
    bool passes;
    const char* seen = ""; // in the restart's words: what failed
};

void PrintTo(const ProcessRow& row, std::ostream* os) {
    *os << row.name;
}

struct MinerProcess : ::testing::TestWithParam<ProcessRow> {
    void SetUp() override {
        // comm keeps 15 bytes: the name stays within them.
        name = QStringLiteral("bcm") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        link = home.file(name);
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), link));
        Make(QStringLiteral("/proc"));
    }
    void Make(const QString& procRoot) {
        check = std::make_unique<MinerProcessCheck>(
            state, log, [this] { return target; }, procRoot);
        check->Connect({{}, [this](const event::ResetReason& reason) {
                            ++restarts;
                            EXPECT_EQ(reason.code, QStringLiteral("process-stopped"));
                            words = reason.words;
                        }});
    }
    QString runLog() const { return QString::fromUtf8(home.read(QStringLiteral("RunLog.txt"))); }

    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file(QStringLiteral("RunLog.txt")), SharedLinuxFiles()};
    QString name;
    QString link;
    MinerProcessCheck::Target target;
    std::unique_ptr<MinerProcessCheck> check;
    int restarts = 0;
    QString words;
};

TEST_P(MinerProcess, RunsOrFailsAsTheWindowCheck) {
    const ProcessRow& row = GetParam();
    state.Language = 0;
    const bool zombie = row.miner == Miner::Zombie;
    std::unique_ptr<MinerChild> child;
    // comm keeps the first 15 bytes of a longer name: only the command line carries it whole.
    if (row.by == By::LongName) {
        name += QStringLiteral("-and-more");
        link = home.file(name);
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), link));
    }
    if (row.by == By::NameInCommandLine)
        // comm says "sleep"; the command's first word carries the name.
        child = std::make_unique<MinerChild>(QStringLiteral("/bin/sleep"), "1000",
                                             QStringLiteral("/opt/rig/") + name);
    else
        child = std::make_unique<MinerChild>(link, zombie ? "0" : "1000");
    ASSERT_GT(child->pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return child->RunState() != '?'; }));

    const QString pidFile = home.file(QStringLiteral("miner.pid"));
    const QByteArray pid = QByteArray::number(child->pid());
    switch (row.miner) {
    case Miner::Running:
        break;
    case Miner::Stopped:
        ASSERT_TRUE(child->Stop());
        break;
    case Miner::Zombie:
        ASSERT_TRUE(child->BecomeZombie());
        break;
    case Miner::Gone:
    case Miner::PidFileStale:
        child->End();
        break;
    case Miner::PidFileMissing:
        break;
    case Miner::PidFileFolder:
        ASSERT_TRUE(QDir().mkpath(pidFile));
        break;
    case Miner::PidFileGarbage:
        home.write(QStringLiteral("miner.pid"), "miner\n");
        break;
    case Miner::PidFileEmpty:
        home.write(QStringLiteral("miner.pid"), "");
        break;
    case Miner::PidFileNegative:
        home.write(QStringLiteral("miner.pid"), "-1\n");
        break;
    }
    if (row.by == By::PidFile) {
        target.pidFile = pidFile;
        if (row.miner <= Miner::PidFileStale)
            home.write(QStringLiteral("miner.pid"), pid + '\n');
    } else {
        target.name = name;
    }
    const QString shown = row.by == By::PidFile ? pidFile : name;

    check->RunScheduled();
    if (row.passes) {
        EXPECT_EQ(restarts, 0) << words.toStdString();
        EXPECT_EQ(state.State, StateNormal);
        EXPECT_FALSE(runLog().contains(QStringLiteral(".exe"))) << "a scheduled pass says nothing";
        check->RunNow();
        EXPECT_TRUE(runLog().contains(QStringLiteral("] : ") + shown +
                                      QStringLiteral(".exe is running!\r\n")))
            << runLog().toStdString();
    } else {
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(state.State, StateAppStopped);
        EXPECT_TRUE(runLog().contains(
            QStringLiteral("] : ") + shown +
            QStringLiteral(".exe is stopped!Restart the system automatically later!\r\n")))
            << runLog().toStdString();
        EXPECT_TRUE(words.startsWith(QStringLiteral("process stopped: ") + shown + " ("))
            << words.toStdString();
        EXPECT_TRUE(words.contains(QString::fromUtf8(row.seen))) << words.toStdString();
        check->RunNow();
        EXPECT_EQ(restarts, 1) << "the Test button only tells";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MinerProcess,
    ::testing::Values(
        ProcessRow{"NameRunning", By::Name, Miner::Running, true},
        ProcessRow{"NameOnlyInCommandLine", By::NameInCommandLine, Miner::Running, true},
        ProcessRow{"LongNameRunning", By::LongName, Miner::Running, true},
        ProcessRow{"NameStopped", By::Name, Miner::Stopped, false, "stopped"},
        ProcessRow{"NameZombie", By::Name, Miner::Zombie, false, "ended or a zombie"},
        ProcessRow{"NameGone", By::Name, Miner::Gone, false, "no such process"},
        ProcessRow{"PidFileRunning", By::PidFile, Miner::Running, true},
        ProcessRow{"PidFileStopped", By::PidFile, Miner::Stopped, false, "stopped"},
        ProcessRow{"PidFileZombie", By::PidFile, Miner::Zombie, false, "ended or a zombie"},
        ProcessRow{"PidFileStale", By::PidFile, Miner::PidFileStale, false,
                   "(the pid file is stale)"},
        ProcessRow{"PidFileMissing", By::PidFile, Miner::PidFileMissing, false, "cannot read"},
        ProcessRow{"PidFileUnreadable", By::PidFile, Miner::PidFileFolder, false, "cannot read"},
        ProcessRow{"PidFileGarbage", By::PidFile, Miner::PidFileGarbage, false,
                   "holds no process number"},
        ProcessRow{"PidFileEmpty", By::PidFile, Miner::PidFileEmpty, false,
                   "holds no process number"},
        ProcessRow{"PidFileNegative", By::PidFile, Miner::PidFileNegative, false,
                   "holds no process number"}),
    [](const ::testing::TestParamInfo<ProcessRow>& info) { return info.param.name; });

// The window check's state is the window check's: a passing process does not clear it, and its
// own failure clears once the process runs again.
TEST_F(MinerProcess, ClearsOnlyTheStateItsOwnFailureSet) {
    MinerChild child(link, "1000");
    ASSERT_GT(child.pid(), 0);
    target.name = name;
    ASSERT_TRUE(WaitUntil([&] { return child.RunState() != '?'; }));

    state.State = StateAppStopped; // the window's failure
    check->RunScheduled();
    EXPECT_EQ(state.State, StateAppStopped);

    state.State = StateNormal;
    ASSERT_TRUE(child.Stop());
    check->RunScheduled();
    EXPECT_EQ(state.State, StateAppStopped);
    ::kill(child.pid(), SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return child.RunState() != 'T'; }));
    check->RunScheduled();
    EXPECT_EQ(state.State, StateNormal);
}

// hidepid=invisible hides even init: a name not found there may run as another user, and the
// PC is not restarted for what cannot be seen.
TEST_F(MinerProcess, ANameUnseenUnderAProcThatHidesOthersPassesSaidOnce) {
    ProcTree proc;
    proc.Process(4242, 'S');
    Make(proc.root());
    target.name = name;
    check->RunScheduled();
    check->RunScheduled();
    EXPECT_EQ(restarts, 0) << words.toStdString();
    EXPECT_EQ(runLog().count(QStringLiteral("hides other users' processes")), 1)
        << runLog().toStdString();

    proc.Process(1, 'S'); // init in sight: nothing is hidden, the name is missing
    check->RunScheduled();
    EXPECT_EQ(restarts, 1);
}

TEST_F(MinerProcess, NothingWatchedIsNeverRun) {
    check->RunScheduled();
    check->RunNow();
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(check->watching());
    EXPECT_FALSE(runLog().contains(QStringLiteral(".exe")));
}

} // namespace
