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

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class By { Name, NameInCommandLine, LongName, PidFile };
enum class Miner {
    Running,
    Stopped,
    Zombie,
    Gone,
    PidFileStale,
    PidFileMissing,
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

// A miner check on the real /proc, with a name of the test's own that no other process carries.
template <class Base> struct ProcessCheckFixture : Base {
    void SetUp() override {
        // comm keeps 15 bytes: the name stays within them.
        name = QStringLiteral("bcm") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        link = home.file(name);
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), link));
        Make(QStringLiteral("/proc"));
    }
    void Make(const QString& procRoot) {
        check = std::make_unique<MinerProcessCheck>(
            state, log, [this] { return target; }, LinuxFiles(), procRoot);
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

using MinerProcess = ProcessCheckFixture<::testing::TestWithParam<ProcessRow>>;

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

// --- PidFile naming no regular file -------------------------------------------------------------

enum class NotAFile { Fifo, Device, Folder };

struct NotAFileRow {
    const char* name;
    NotAFile thing;
    const char* said; // what the note calls it
};

void PrintTo(const NotAFileRow& row, std::ostream* os) {
    *os << row.name;
}

// Opens the FIFO for writing whenever someone has it open for reading, and closes it at once: a
// check that waits in its open() gets an empty file instead of holding the test for ever.
class FifoReleaser {
public:
    explicit FifoReleaser(const QString& path) : path_(path.toLocal8Bit()) {
        thread_ = std::thread([this] {
            while (!done_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    released_ = true;
                    ::close(fd);
                }
                ::usleep(10 * 1000);
            }
        });
    }
    ~FifoReleaser() {
        done_ = true;
        thread_.join();
    }
    bool released() const { return released_; }

private:
    QByteArray path_;
    std::atomic<bool> done_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

using PidFileNotAFile = ProcessCheckFixture<::testing::TestWithParam<NotAFileRow>>;

// A FIFO, a device or a folder named by PidFile is a mistake in the settings, not a failure of
// the miner: never opened to wait on (a FIFO's open holds until a writer comes, and with it the
// core and the board's feed), said once in plain words, no restart asked. The Test button, which
// asks, is told again; once the name is a regular file the check reads it, and a new mistake is
// said anew.
TEST_P(PidFileNotAFile, SaidOnceAndNoFailureOfTheMiner) {
    const NotAFileRow& row = GetParam();
    state.Language = 0;
    const QString pidFile = home.file(QStringLiteral("miner.pid"));
    switch (row.thing) {
    case NotAFile::Fifo:
        ASSERT_EQ(::mkfifo(pidFile.toLocal8Bit().constData(), 0600), 0);
        break;
    case NotAFile::Device:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), pidFile));
        break;
    case NotAFile::Folder:
        ASSERT_TRUE(QDir().mkpath(pidFile));
        break;
    }
    target.pidFile = pidFile;
    const QString note = QStringLiteral("PidFile ") + pidFile +
                         QStringLiteral(": not a regular file but a ") +
                         QString::fromUtf8(row.said);
    {
        std::unique_ptr<FifoReleaser> releaser;
        if (row.thing == NotAFile::Fifo)
            releaser = std::make_unique<FifoReleaser>(pidFile);
        check->RunScheduled();
        check->RunScheduled();
        if (releaser) {
            EXPECT_FALSE(releaser->released()) << "the check waited in the FIFO's open";
        }
    }
    EXPECT_EQ(restarts, 0) << words.toStdString();
    EXPECT_EQ(state.State, StateNormal);
    EXPECT_EQ(runLog().count(note), 1) << runLog().toStdString();
    EXPECT_FALSE(runLog().contains(QStringLiteral(".exe is stopped"))) << runLog().toStdString();
    check->RunNow();
    EXPECT_EQ(runLog().count(note), 2) << "the Test button is told";
    QFileInfo info(pidFile);
    EXPECT_EQ(info.isSymLink(), row.thing == NotAFile::Device) << "the name was replaced";

    // Mended: a regular file of a running miner's number is read and passes...
    MinerChild miner(link, "1000");
    ASSERT_GT(miner.pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return miner.RunState() != '?'; }));
    ASSERT_TRUE(info.isDir() ? QDir(pidFile).removeRecursively() : QFile::remove(pidFile));
    home.write(QStringLiteral("miner.pid"), QByteArray::number(miner.pid()) + '\n');
    check->RunNow();
    EXPECT_TRUE(runLog().contains(QStringLiteral("] : ") + pidFile +
                                  QStringLiteral(".exe is running!\r\n")))
        << runLog().toStdString();
    // ...and the same mistake again is said again.
    ASSERT_TRUE(QFile::remove(pidFile));
    ASSERT_TRUE(QDir().mkpath(pidFile));
    check->RunScheduled();
    EXPECT_EQ(runLog().count(QStringLiteral("PidFile ") + pidFile +
                             QStringLiteral(": not a regular file but a folder")),
              row.thing == NotAFile::Folder ? 3 : 1)
        << runLog().toStdString();
    EXPECT_EQ(restarts, 0) << words.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Things, PidFileNotAFile,
                         ::testing::Values(NotAFileRow{"Fifo", NotAFile::Fifo, "FIFO"},
                                           NotAFileRow{"DeviceByLink", NotAFile::Device, "device"},
                                           NotAFileRow{"Folder", NotAFile::Folder, "folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A name watched beside it still counts: the mistake in PidFile does not pass a stopped miner.
TEST_F(MinerProcess, ANameStillFailsBesideAPidFileThatIsNoFile) {
    MinerChild miner(link, "1000");
    ASSERT_GT(miner.pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return miner.RunState() != '?'; }));
    ASSERT_TRUE(miner.Stop());
    const QString pidFile = home.file(QStringLiteral("miner.pid"));
    ASSERT_EQ(::mkfifo(pidFile.toLocal8Bit().constData(), 0600), 0);
    FifoReleaser releaser(pidFile);
    target = {name, pidFile};
    check->RunScheduled();
    EXPECT_FALSE(releaser.released()) << "the check waited in the FIFO's open";
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(words.contains(QStringLiteral("stopped"))) << words.toStdString();
}

TEST_F(MinerProcess, NothingWatchedIsNeverRun) {
    check->RunScheduled();
    check->RunNow();
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(check->watching());
    EXPECT_FALSE(runLog().contains(QStringLiteral(".exe")));
}

} // namespace
