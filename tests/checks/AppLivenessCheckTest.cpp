/*
 * Tests AppLivenessCheck. The check looks for the top-level window titled exactly state.AppName,
 * judges whether its application is alive, and reports through a message callback, the run log and
 * a restart request. AppCheckRun bundles the state, a run log whose lines land in a memory box,
 * the check and what it gave. Start calls AppCheck, and Finished waits for the message: a ping
 * probe ends later while the event loop runs, but a missing window, an empty name and a window
 * without ping are decided before AppCheck returns. Windows that answer _NET_WM_PING are judged by
 * their answer within the answer limit. Others are judged by their process state read under /proc,
 * with the process found through the window's pid or the X server's owner. Fixtures use the shared
 * test display, a private X server that can be stopped, or a display whose bytes arrive late.
 */
#include "checks/AppLivenessCheck.h"
#include "platform/ProcessState.h"
#include "platform/linux/XcbWindowService.h"
#include "support/LateDisplay.h"
#include "support/LinuxFiles.h"
#include "support/ProcTree.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "support/X11TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The check with its state and run log, and what it gave: the restarts it asked for, the message.
struct AppCheckRun {
    void MakeCheck(platform::WindowService& windows) {
        // The check keeps references to state, log and windows, so each of them must outlive it.
        // Listen is re-run because every new check needs its own handler.
        check = std::make_unique<AppLivenessCheck>(state, log, windows);
        Listen();
    }
    // Counts the restarts the check asks for.
    void Listen() {
        // Only the second handler, the restart request, is used. Each restart must carry the
        // "app-stopped" code, and each one is counted.
        check->Connect({{}, [this](const event::ResetReason& reason) {
                            ++restarts;
                            EXPECT_EQ(reason.code, QStringLiteral("app-stopped"));
                        }});
    }

    // Starts the check; the outcome, once applied, lands in `message`.
    void Start(std::uint8_t logFlag) {
        // Cleared so that Finished waits for this round's message rather than one left from an
        // earlier round.
        message.reset();
        // logFlag 0 is the scheduled check: it may ask for a restart and logs only failures.
        // logFlag 1, the test button, also logs a pass but never restarts.
        check->AppCheck(logFlag, [this](const QString& m) { message = m; });
    }

    bool Finished(std::chrono::milliseconds limit = 10s) {
        // Becomes true as soon as the message callback has run, whether during AppCheck or later.
        return WaitUntil([this] { return message.has_value(); }, limit);
    }

    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    // The run log writes RunLog.txt in the temporary home, and its lines also reach box, whose
    // text the tests compare.
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles()};
    std::unique_ptr<AppLivenessCheck> check;
    int restarts = 0;
    std::optional<QString> message;
};

class AppCheckOnDisplay : public OnTestDisplay, public AppCheckRun {
protected:
    void SetUp() override {
        OnTestDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The check is built only after the base has a display and has not skipped.
        MakeCheck(*windows);
    }
};

TEST_F(AppCheckOnDisplay, AnsweringWindowPassesTheTestButtonLogsItTheScheduledCheckDoesNot) {
    const QString title = UniqueTitle("Miner");
    TestWindow window(title);
    ASSERT_NE(window.id(), 0u);
    state.AppName = title;
    // Starting from StateAppStopped shows that a pass returns the state to normal and records the
    // found window in AppWindow.
    state.State = StateAppStopped;

    // A scheduled pass gives the message and writes no log line.
    Start(0);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(*message, title + QStringLiteral(".exe is running!"));
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(state.State, StateNormal);
    EXPECT_EQ(state.AppWindow, window.id());

    state.Language = 1;
    // A test-button pass with language 1 logs the running line in the other language, ending in
    // "\r\n", and asks for no restart.
    Start(1);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(box.text(),
              QStringLiteral("正在监控程序：") + title + QStringLiteral(",该程序正在运行!\r\n"));
    EXPECT_EQ(restarts, 0);
}

// Toolkits send the pong to the root with different event masks; each must be heard.
class AppCheckPongMask : public AppCheckOnDisplay,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(AppCheckPongMask, AnsweringWindowPasses) {
    const QString title = UniqueTitle("Pong");
    QStringList flags;
    // An empty parameter passes no flag and keeps the helper's default pong; "--qt-pong" selects
    // the other event mask.
    if (*GetParam() != 0)
        flags << QString::fromUtf8(GetParam());
    TestWindow window(title, flags);
    ASSERT_NE(window.id(), 0u);
    state.AppName = title;
    Start(0);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(*message, title + QStringLiteral(".exe is running!"));
    EXPECT_EQ(restarts, 0);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AppCheckPongMask, ::testing::Values("", "--qt-pong"),
                         [](const auto& info) {
                             return std::string(*info.param == 0 ? "substructureNotifyLikeGtk"
                                                                 : "structureNotifyLikeQt");
                         });

TEST_F(AppCheckOnDisplay, PassLeavesHostAndCardStatesAlone) {
    const QString title = UniqueTitle("Keeper");
    TestWindow window(title);
    ASSERT_NE(window.id(), 0u);
    state.AppName = title;
    // A pass only clears StateAppStopped: host-lost and card-lost stay as they were.
    for (std::uint8_t code : {StateHostLost, StateCardLost}) {
        state.State = code;
        Start(0);
        ASSERT_TRUE(Finished());
        EXPECT_EQ(state.State, code);
    }
}

struct MissingCase {
    const char* name;
    const char* windowTitle; // the window on the display
    const char* appName;     // what the check looks for
    std::uint8_t logFlag;
    int restarts;
    // Most rows start normal and end in StateAppStopped; the two card-lost rows override both.
    std::uint8_t stateBefore = StateNormal;
    std::uint8_t stateAfter = StateAppStopped;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class AppCheckMissingWindow : public AppCheckOnDisplay,
                              public ::testing::WithParamInterface<MissingCase> {};

TEST_P(AppCheckMissingWindow, FailsAtOnceSetsStateAndOnlyTheScheduledCheckRestarts) {
    const MissingCase& c = GetParam();
    // Title and name never match exactly. "MinerFull" against "Miner" and "Rig" against "RigX"
    // show that neither a part nor a prefix of a title is enough.
    TestWindow window(UniqueTitle(c.windowTitle));
    ASSERT_NE(window.id(), 0u);
    state.AppName = UniqueTitle(c.appName);
    state.State = c.stateBefore;

    Start(c.logFlag);
    // No probe to wait for: the outcome is applied before AppCheck returns.
    ASSERT_TRUE(message.has_value());
    const QString expected =
        state.AppName + QStringLiteral(".exe is stopped!Restart the system automatically later!");
    EXPECT_EQ(*message, expected);
    EXPECT_EQ(box.text(), expected + QStringLiteral("\r\n"));
    // A lost host gives way to app-stopped, while a lost card is kept.
    EXPECT_EQ(state.State, c.stateAfter);
    // No window found, so AppWindow is cleared.
    EXPECT_EQ(state.AppWindow, 0u);
    // Only the scheduled rows (logFlag 0) ask for a restart, even while the card is lost.
    EXPECT_EQ(restarts, c.restarts);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, AppCheckMissingWindow,
    ::testing::Values(MissingCase{"noSuchTitleScheduled", "Present", "Absent", 0, 1},
                      MissingCase{"noSuchTitleTestButton", "Present", "Absent", 1, 0},
                      MissingCase{"partOfATitle", "MinerFull", "Miner", 0, 1},
                      MissingCase{"titlePlusMore", "Rig", "RigX", 0, 1},
                      MissingCase{"overHostLost", "Present", "Absent", 0, 1, StateHostLost},
                      // A lost card stays lost: its reset goes on every second.
                      MissingCase{"testButtonWhileCardLost", "Present", "Absent", 1, 0,
                                  StateCardLost, StateCardLost},
                      MissingCase{"scheduledWhileCardLost", "Present", "Absent", 0, 1,
                                  StateCardLost, StateCardLost}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppCheckOnDisplay, StoppedWindowFailsAfterTheAnswerLimitWhileTheEventLoopGoesOn) {
    const QString title = UniqueTitle("Frozen");
    TestWindow window(title);
    ASSERT_NE(window.id(), 0u);
    // Stops the helper's process, so the window cannot answer the ping.
    window.Hang();
    state.AppName = title;

    int feeds = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { ++feeds; });
    // The timer counts turns of the event loop. Twenty ticks of 100 ms in a wait of about three
    // seconds show the probe did not block the loop.
    feeder.start(100);

    QElapsedTimer clock;
    clock.start();
    Start(0);
    EXPECT_FALSE(message.has_value()) << "the probe must not block";
    ASSERT_TRUE(Finished());
    const qint64 waited = clock.elapsed();
    // Resumed at once, so that the helper can be ended with the test.
    window.Resume();

    // The failure comes from the answer limit: not sooner than about three seconds, and well
    // before eight.
    EXPECT_GE(waited, 2900);
    EXPECT_LT(waited, 8000);
    EXPECT_GE(feeds, 20) << "the feed timer stood still during the probe";
    EXPECT_EQ(state.State, StateAppStopped);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(box.text().contains(QStringLiteral(".exe is stopped!")));
}

// Two copies of the program on one display show the same caption. The copy that watches the
// other must not take its own window, which always answers, for the stopped one; its own is
// listed first when it mapped first.
TEST_F(AppCheckOnDisplay, OwnWindowWithTheWatchedTitleNeverStandsInForIt) {
    const QString title = UniqueTitle("Brindlecove V4.036");
    TestWindow own(title);
    ASSERT_NE(own.id(), 0u);
    TestWindow other(title);
    ASSERT_NE(other.id(), 0u);
    // Precondition: both windows are found and the own one is listed first. Without it, a pass
    // could not show that the own window was skipped.
    ASSERT_EQ(windows->FindTopLevels(title),
              (std::vector<platform::WindowId>{own.id(), other.id()}));
    other.Hang();
    // The last argument names own.pid() as the check's own process, and windows of that process
    // are not taken. "/proc" and kAnswerLimit are passed only to reach that argument.
    check = std::make_unique<AppLivenessCheck>(state, log, *windows, AppLivenessCheck::Watching{},
                                               QStringLiteral("/proc"),
                                               AppLivenessCheck::kAnswerLimit, own.pid());
    Listen();
    state.AppName = title;

    Start(0);
    ASSERT_TRUE(Finished());
    other.Resume();
    EXPECT_EQ(*message,
              title + QStringLiteral(".exe is stopped!Restart the system automatically later!"));
    // The hung other copy was the one judged, so the round fails on it and AppWindow names it.
    EXPECT_EQ(state.AppWindow, other.id());
    EXPECT_EQ(restarts, 1);
}

TEST_F(AppCheckOnDisplay, EmptyAppNameLooksForNothingAndChangesNothing) {
    // With an empty AppName, the earlier window id, the state and the log must stay untouched, and
    // the empty message arrives at once.
    state.AppWindow = 77;
    state.State = StateHostLost;
    Start(0);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, QString());
    EXPECT_EQ(state.AppWindow, 77u);
    EXPECT_EQ(state.State, StateHostLost);
    EXPECT_EQ(box.text(), QString());
}

// Windows that do not take part in _NET_WM_PING are judged by their process.
struct NoPingCase {
    const char* name;
    const char* flags;
    bool stopProcess;
    bool passes;
};

void PrintTo(const NoPingCase& c, std::ostream* os) {
    *os << c.name;
}

class AppCheckWithoutPing : public AppCheckOnDisplay,
                            public ::testing::WithParamInterface<NoPingCase> {};

TEST_P(AppCheckWithoutPing, ProcessStateDecides) {
    const NoPingCase& c = GetParam();
    const QString title = UniqueTitle(c.name);
    TestWindow window(title, QString::fromUtf8(c.flags).split(QLatin1Char(' ')));
    ASSERT_NE(window.id(), 0u);
    if (c.stopProcess)
        window.Hang();
    state.AppName = title;

    Start(0);
    ASSERT_TRUE(message.has_value()) << "no probe to wait for";
    // Reads what the check saw: the pid the window gives and that process's run state, shown by
    // the trace below if a row fails.
    const auto seenPid = windows->ProcessId(window.id());
    const auto seenRun = platform::ReadProcessRun(QStringLiteral("/proc"), seenPid);
    window.Resume();
    SCOPED_TRACE(::testing::Message() << "helper " << window.pid() << ", window pid " << seenPid
                                      << ", run " << int(seenRun));
    EXPECT_EQ(message->endsWith(QStringLiteral(".exe is running!")), c.passes)
        << message->toStdString();
    EXPECT_EQ(restarts, c.passes ? 0 : 1);
    // When the process can be read, its state decides silently.
    EXPECT_FALSE(box.text().contains(QStringLiteral("Cannot tell"))) << box.text().toStdString();
}

TEST_F(AppCheckOnDisplay, XServerNamesTheOwnerOfAWindowWithoutProcessId) {
    TestWindow window(UniqueTitle("Motif"),
                      {QStringLiteral("--no-ping"), QStringLiteral("--no-pid")});
    ASSERT_NE(window.id(), 0u);
    // With --no-pid the window gives no process id. The owner is then asked of the X server and
    // must be the helper.
    EXPECT_EQ(windows->ProcessId(window.id()), 0);
    EXPECT_EQ(windows->OwnerProcessId(window.id()), window.pid());
}

// A window left by a client that is gone (close-down mode RetainPermanent): nobody can be asked.
TEST_F(AppCheckOnDisplay, WindowWhoseOwnerIsGonePassesAndTheLogSaysOnceItCannotBeJudged) {
    const QString title = UniqueTitle("Orphan");
    TestWindow window(title, {QStringLiteral("--no-ping"), QStringLiteral("--no-pid"),
                              QStringLiteral("--orphan")});
    ASSERT_NE(window.id(), 0u);
    // The window outlives its client, so the destructor removes it even when an assertion ends the
    // test early.
    struct Killer {
        platform::WindowId id;
        ~Killer() { KillClientOf(id); }
    } killer{window.id()};
    // The helper must be gone before the rounds start, or the window would still have an owner to
    // ask.
    ASSERT_TRUE(window.Ended());
    state.AppName = title;
    // Two rounds, so the log can show the line only once.
    for (int round = 0; round < 2; ++round) {
        Start(0);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, title + QStringLiteral(".exe is running!"));
    }
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(box.text(), QStringLiteral("Cannot tell whether the application hangs, its window "
                                         "passes while it exists: ") +
                              title + QStringLiteral("\r\n"));
}

// /proc mounted with hidepid=2: the window's process is there, its entry is not. Given a /proc
// without it, the check passes the window and says once that it cannot read the process.
class AppCheckWithHiddenProcess : public AppCheckOnDisplay,
                                  public ::testing::WithParamInterface<NoPingCase> {};

TEST_P(AppCheckWithHiddenProcess, PassesWithoutARestartAndSaysSoOnce) {
    const NoPingCase& c = GetParam();
    const QString title = UniqueTitle(c.name);
    TestWindow window(title, QString::fromUtf8(c.flags).split(QLatin1Char(' ')));
    ASSERT_NE(window.id(), 0u);
    // The empty tree stands for a /proc mounted with hidepid=2: no process entry can be read.
    ProcTree hiddenProc; // lists no process at all
    check = std::make_unique<AppLivenessCheck>(state, log, *windows, AppLivenessCheck::Watching{},
                                               hiddenProc.root());
    Listen();
    state.AppName = title;
    for (int round = 0; round < 2; ++round) {
        Start(0);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, title + QStringLiteral(".exe is running!"));
    }
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(state.State, StateNormal);
    // The line names the pid, and it appears once over two rounds. The state stays normal.
    EXPECT_EQ(box.text(), QStringLiteral("Cannot read the state of the application's process ") +
                              QString::number(window.pid()) +
                              QStringLiteral(" (/proc hides it from this user), it passes while "
                                             "it exists: ") +
                              title + QStringLiteral("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Windows, AppCheckWithHiddenProcess,
                         ::testing::Values(NoPingCase{"processIdGiven", "--no-ping", false, true},
                                           NoPingCase{"ownerNamedByTheServer", "--no-ping --no-pid",
                                                      false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Windows, AppCheckWithoutPing,
    ::testing::Values(NoPingCase{"runningProcess", "--no-ping", false, true},
                      NoPingCase{"stoppedProcess", "--no-ping", true, false},
                      // Old Xt and Motif programs: the X server names them.
                      NoPingCase{"noProcessIdGivenRunning", "--no-ping --no-pid", false, true},
                      NoPingCase{"noProcessIdGivenStopped", "--no-ping --no-pid", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A display that stops answering (its X server stopped) holds the round for as long as a window
// has to answer its probe, without holding the thread; a display silent past that judges nothing.
struct StoppedDisplayCase {
    const char* name;
    std::chrono::milliseconds continuedAfter; // 0: stopped until the round has ended
    bool passes;                              // else unjudged
};

void PrintTo(const StoppedDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

// The message for a display that stays silent past the limit, followed by the title, and the log
// line adds "\r\n".
const QString kSilentDisplay = QStringLiteral(
    "The X display does not answer, whether the application hangs cannot be judged: ");

class AppCheckOnStoppedDisplay : public ::testing::Test, public AppCheckRun {
protected:
    void SetUp() override {
        // A server of this fixture's own, which Stop and Continue can freeze and thaw.
        ASSERT_TRUE(x.Start());
        window = std::make_unique<TestWindow>(title, QStringList{}, x.display());
        ASSERT_NE(window->id(), 0u);
        windows = std::make_unique<platform::XcbWindowService>(x.display());
        // An empty error means the service got a connection to the private server.
        ASSERT_TRUE(windows->error().isEmpty()) << windows->error().toStdString();
        MakeCheck(*windows);
        state.AppName = title;
    }

    const QString title = UniqueTitle("Miner on a stopped display");
    PrivateXServer x;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<platform::XcbWindowService> windows;
};

class AppCheckStopCases : public AppCheckOnStoppedDisplay,
                          public ::testing::WithParamInterface<StoppedDisplayCase> {};

TEST_P(AppCheckStopCases, RoundWaitsForTheDisplayUpToTheAnswerLimit) {
    const StoppedDisplayCase& c = GetParam();
    int ticks = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&ticks] { ++ticks; });
    feeder.start(100);
    state.State = StateAppStopped; // a failed round before: only a judged round changes it

    x.Stop();
    Start(0);
    EXPECT_FALSE(message.has_value()) << "the round neither blocks nor ends at once";
    // Continued after 1500 ms, within the limit, the round must still be waiting, and the answer
    // that follows passes it.
    if (c.continuedAfter > 0ms) {
        Settle(c.continuedAfter);
        EXPECT_FALSE(message.has_value()) << "ended while waiting for the display";
        x.Continue();
    }
    ASSERT_TRUE(Finished());
    x.Continue();

    // At least five ticks of 100 ms show that the round waited without holding the thread.
    EXPECT_GE(ticks, 5) << "the event loop stood still while the round waited";
    // Neither a pass nor a silent display asks for a restart.
    EXPECT_EQ(restarts, 0);
    if (c.passes) {
        EXPECT_EQ(*message, title + QStringLiteral(".exe is running!"));
        EXPECT_EQ(box.text(), QString());
        EXPECT_EQ(state.AppWindow, window->id());
        EXPECT_EQ(state.State, StateNormal);
    } else {
        // An unjudged round logs one line and keeps the state it found.
        EXPECT_EQ(*message, kSilentDisplay + title);
        EXPECT_EQ(box.text(), kSilentDisplay + title + QStringLiteral("\r\n"));
        EXPECT_EQ(state.State, StateAppStopped);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, AppCheckStopCases,
                         ::testing::Values(StoppedDisplayCase{"continuedWithinTheLimit", 1500ms,
                                                              true},
                                           StoppedDisplayCase{"stoppedPastTheLimit", 0ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server stops for 6 s while the window's answer is on its way, and the check goes on round
// after round meanwhile: no restart, one line. A judged round after it makes a later silence
// news again.
TEST_F(AppCheckOnStoppedDisplay, SixSecondStallWhileProbedAsksForNothingAndSaysSoOnce) {
    // A 1000 ms limit lets several rounds end within the six-second stall.
    check = std::make_unique<AppLivenessCheck>(state, log, *windows, AppLivenessCheck::Watching{},
                                               QStringLiteral("/proc"), 1000ms);
    Listen();
    // Hung before the probe, so the ping reaches the window unanswered. Resumed after Stop, so its
    // answer only reaches the stopped server.
    window->Hang(); // the probe reaches the window, its answer the stopped server
    Start(0);
    // 200 ms for the probe to be sent before the server stops.
    Settle(200ms);
    x.Stop();
    window->Resume();
    QElapsedTimer stall;
    stall.start();
    int rounds = 0;
    // Each round must end silent within 5 s. Rounds go on until 5 s of stall have passed, and the
    // rest of the 6 s is waited out after the loop.
    for (;;) {
        ASSERT_TRUE(Finished(5s));
        ++rounds;
        EXPECT_EQ(*message, kSilentDisplay + title) << "round " << rounds;
        if (stall.elapsed() >= 5000)
            break;
        Start(0);
    }
    Settle(std::chrono::milliseconds(std::max<qint64>(0, 6000 - stall.elapsed())));
    x.Continue();
    // With the 1000 ms limit, five seconds of stall hold at least three rounds.
    EXPECT_GE(rounds, 3);
    EXPECT_EQ(restarts, 0);
    // Unjudged rounds leave the state as it was.
    EXPECT_EQ(state.State, StateNormal);
    // However many silent rounds there were, the log has one line.
    EXPECT_EQ(box.text(), kSilentDisplay + title + QStringLiteral("\r\n"));

    // The next round must reach a display that answers again.
    ASSERT_TRUE(WaitUntil([this] { return windows->Answering(); }, 10s));
    Start(0);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(*message, title + QStringLiteral(".exe is running!"));
    x.Stop();
    Start(0);
    ASSERT_TRUE(Finished());
    x.Continue();
    // The pass in between was a judged round, so the second silence is logged again, which makes
    // two lines in all.
    EXPECT_EQ(box.text(), (kSilentDisplay + title + QStringLiteral("\r\n")).repeated(2));
    EXPECT_EQ(restarts, 0);
}

// A display that answers, only late, as a server does on a loaded machine (each of its bytes
// reaches the check 60 ms after it sent it): not a silent one. The round is judged as usual.
struct LateCase {
    const char* name;
    bool hung;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class AppCheckOnALateDisplay : public ::testing::TestWithParam<LateCase>, public AppCheckRun {};

TEST_P(AppCheckOnALateDisplay, JudgesTheWindowAsOnAPromptOne) {
    const LateCase& c = GetParam();
    PrivateXServer x;
    ASSERT_TRUE(x.Start());
    const QString title = UniqueTitle("Miner on a late display");
    TestWindow window(title, {}, x.display());
    ASSERT_NE(window.id(), 0u);
    LateDisplay late;
    // LateDisplay relays the private server with each byte 60 ms late, and the service connects
    // through it, not directly.
    ASSERT_TRUE(late.Start(x.display(), std::chrono::milliseconds(60)));
    platform::XcbWindowService windows(late.display());
    ASSERT_TRUE(windows.error().isEmpty()) << windows.error().toStdString();
    MakeCheck(windows);
    state.AppName = title;
    if (c.hung)
        window.Hang();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Start(0);
        // A longer limit, because each reply comes late.
        ASSERT_TRUE(Finished(15s));
        EXPECT_EQ(*message, c.hung ? title + QStringLiteral(".exe is stopped!Restart the system "
                                                            "automatically later!")
                                   : title + QStringLiteral(".exe is running!"));
        EXPECT_EQ(state.AppWindow, window.id());
    }
    window.Resume();
    // A hung window fails both rounds, and each scheduled failure asks for one restart.
    EXPECT_EQ(restarts, c.hung ? 2 : 0);
    // A late display is never reported as a silent one.
    EXPECT_FALSE(box.text().contains(kSilentDisplay)) << box.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, AppCheckOnALateDisplay,
                         ::testing::Values(LateCase{"answering", false}, LateCase{"hung", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
