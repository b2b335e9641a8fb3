#include "platform/linux/XcbWindowService.h"
#include "support/WaitUntil.h"
#include "support/X11TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A window on an X server of the test's own, and a service connected to it. The server is
// stopped (SIGSTOP) as a hung X server would be: it keeps its connections and answers nothing.
class OnOwnXServer : public ::testing::Test {
protected:
    void MakeWindow(const QStringList& flags) {
        ASSERT_TRUE(x.Start());
        window = std::make_unique<TestWindow>(title, flags, x.display());
        ASSERT_NE(window->id(), 0u);
        windows = std::make_unique<platform::XcbWindowService>(x.display());
        ASSERT_TRUE(windows->error().isEmpty()) << windows->error().toStdString();
    }
    void SetUp() override { MakeWindow({}); }

    const QString title = UniqueTitle("Stalled miner");
    PrivateXServer x;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<platform::XcbWindowService> windows;
};

// One call of the service, and whether it gave the true answer for the window.
struct CallCase {
    const char* name;
    const char* flags; // of the test window
    bool activate;     // the window is made the active one first
    std::function<bool(platform::WindowService&, TestWindow&, const QString& title)> trueAnswer;
};

void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name;
}

class EachCallOnAStoppedServer : public OnOwnXServer,
                                 public ::testing::WithParamInterface<CallCase> {
protected:
    void SetUp() override {
        MakeWindow(QString::fromUtf8(GetParam().flags).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        if (HasFatalFailure())
            return;
        if (GetParam().activate) {
            ASSERT_TRUE(window->Activate());
        }
    }
};

TEST_P(EachCallOnAStoppedServer, AnswersNothingAtOnceAndTheTruthOnceTheServerGoesOn) {
    const CallCase& c = GetParam();
    ASSERT_TRUE(c.trueAnswer(*windows, *window, title)) << "before the stop";
    ASSERT_TRUE(windows->Answering());

    x.Stop();
    // The first call finds the display silent; the next ones do not ask it at all.
    for (int call = 1; call <= 3; ++call) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(c.trueAnswer(*windows, *window, title)) << "call " << call;
        EXPECT_LT(clock.elapsed(), 1000) << "call " << call << " waited on the stopped server";
        EXPECT_FALSE(windows->Answering()) << "call " << call;
    }
    EXPECT_TRUE(windows->error().isEmpty()) << "a silent display is not an unreachable one";

    x.Continue();
    EXPECT_TRUE(WaitUntil([this] { return windows->Answering(); }, 10s));
    EXPECT_TRUE(c.trueAnswer(*windows, *window, title)) << "after the server went on";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EachCallOnAStoppedServer,
    ::testing::Values(
        CallCase{"findTopLevel", "", false,
                 [](auto& s, auto& w, const QString& t) { return s.FindTopLevel(t) == w.id(); }},
        CallCase{"findTopLevels", "", false,
                 [](auto& s, auto& w, const QString& t) {
                     return s.FindTopLevels(t) == std::vector<platform::WindowId>{w.id()};
                 }},
        CallCase{"title", "", false,
                 [](auto& s, auto& w, const QString& t) { return s.Title(w.id()) == t; }},
        CallCase{"activeWindow", "", true,
                 [](auto& s, auto& w, const QString&) { return s.ActiveWindow() == w.id(); }},
        CallCase{"takesPing", "", false,
                 [](auto& s, auto& w, const QString&) { return s.TakesPing(w.id()); }},
        CallCase{"processId", "", false,
                 [](auto& s, auto& w, const QString&) { return s.ProcessId(w.id()) == w.pid(); }},
        CallCase{
            "ownerProcessId", "--no-pid", false,
            [](auto& s, auto& w, const QString&) { return s.OwnerProcessId(w.id()) == w.pid(); }},
        CallCase{"isDesktopOrDock", "--dock", false,
                 [](auto& s, auto& w, const QString&) { return s.IsDesktopOrDock(w.id()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The overdue reply is seen through the socket notifier alone: a caller that waits makes no call.
TEST_F(OnOwnXServer, WaiterHearsOnceTheServerGoesOnWithoutAnotherCall) {
    x.Stop();
    EXPECT_EQ(windows->FindTopLevel(title), 0u);
    ASSERT_FALSE(windows->Answering());
    int heard = 0;
    windows->WhenAnswering([&heard] { ++heard; });
    Settle(500ms);
    EXPECT_EQ(heard, 0) << "heard while the server was stopped";

    x.Continue();
    ASSERT_TRUE(WaitUntil([&heard] { return heard > 0; }, 10s));
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(windows->Answering());
    EXPECT_EQ(windows->FindTopLevel(title), window->id());

    // Answering now: the waiter is called on the event loop, not inside.
    windows->WhenAnswering([&heard] { ++heard; });
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(WaitUntil([&heard] { return heard == 2; }, 5s));
}

// The probe is not sent to a display known to be silent: its limit answers it, for the display.
TEST_F(OnOwnXServer, ProbeOnAServerKnownToBeStoppedEndsDisplaySilentAtItsLimit) {
    x.Stop();
    EXPECT_EQ(windows->FindTopLevel(title), 0u);
    std::optional<platform::PingOutcome> outcome;
    QElapsedTimer clock;
    clock.start();
    windows->Ping(window->id(), 500ms, [&outcome](platform::PingOutcome o) { outcome = o; });
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(outcome.has_value()) << "the outcome comes on the event loop";
    ASSERT_TRUE(WaitUntil([&outcome] { return outcome.has_value(); }, 5s));
    EXPECT_EQ(*outcome, platform::PingOutcome::DisplaySilent);

    // The window answers again once the server goes on.
    x.Continue();
    ASSERT_TRUE(WaitUntil([this] { return windows->Answering(); }, 10s));
    outcome.reset();
    windows->Ping(window->id(), 3s, [&outcome](platform::PingOutcome o) { outcome = o; });
    ASSERT_TRUE(WaitUntil([&outcome] { return outcome.has_value(); }, 5s));
    EXPECT_EQ(*outcome, platform::PingOutcome::Answered);
}

// A probe sent while the server runs, and a server or window that stops around it, on a time
// line from the probe. Only a window that stays silent through a server that answers is
// Unanswered.
struct StallCase {
    const char* name;
    std::chrono::milliseconds serverStopsAt; // kBeforeTheProbe, or kNever
    std::chrono::milliseconds serverStoppedFor;
    std::chrono::milliseconds windowHungFor; // 0: never hung
    platform::PingOutcome outcome;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::chrono::milliseconds kBeforeTheProbe{-1};
constexpr std::chrono::milliseconds kNever{-2};
constexpr std::chrono::milliseconds kProbeLimit{1000};

class ProbeAroundAStall : public OnOwnXServer, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ProbeAroundAStall, OnlyASilentWindowOnAnAnsweringServerIsUnanswered) {
    const StallCase& c = GetParam();
    QObject timeLine;
    if (c.windowHungFor > 0ms) {
        window->Hang();
        QTimer::singleShot(c.windowHungFor, &timeLine, [this] { window->Resume(); });
    }
    if (c.serverStopsAt == kBeforeTheProbe) {
        x.Stop();
        QTimer::singleShot(c.serverStoppedFor, &timeLine, [this] { x.Continue(); });
    } else if (c.serverStopsAt != kNever) {
        QTimer::singleShot(c.serverStopsAt, &timeLine, [this] { x.Stop(); });
        QTimer::singleShot(c.serverStopsAt + c.serverStoppedFor, &timeLine,
                           [this] { x.Continue(); });
    }
    std::optional<platform::PingOutcome> outcome;
    windows->Ping(window->id(), kProbeLimit, [&outcome](platform::PingOutcome o) { outcome = o; });
    ASSERT_TRUE(WaitUntil([&outcome] { return outcome.has_value(); }, 10s));
    x.Continue();
    window->Resume();
    EXPECT_EQ(*outcome, c.outcome) << "got " << int(*outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, ProbeAroundAStall,
    ::testing::Values(StallCase{"hungWindowRunningServer", kNever, 0ms, 5000ms,
                                platform::PingOutcome::Unanswered},
                      // The window's time counts from when the server passed the probe on: here it
                      // answers 500 ms after that, 1300 ms after the probe was sent.
                      StallCase{"serverStoppedBeforeTheProbeWithinTheLimit", kBeforeTheProbe, 800ms,
                                1300ms, platform::PingOutcome::Answered},
                      StallCase{"serverStoppedBeforeTheProbePastTheLimit", kBeforeTheProbe, 2500ms,
                                0ms, platform::PingOutcome::DisplaySilent},
                      // The probe reached the window; its answer reaches a stopped server.
                      StallCase{"serverStoppedWhileTheAnswerIsOnItsWay", 200ms, 2500ms, 300ms,
                                platform::PingOutcome::DisplaySilent}),
    [](const auto& info) { return std::string(info.param.name); });

// A window manager killed outright leaves _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW on the root as
// they were: a window mapped after it went is in neither, and the input focus is no longer theirs
// to tell.
TEST(WindowManagerGone, ItsLeftoverListsNameNoWindow) {
    PrivateXServer x;
    ASSERT_TRUE(x.Start());
    WindowManager manager;
    ASSERT_TRUE(manager.Start(x.display()));
    const QString managedTitle = UniqueTitle("Managed");
    TestWindow managed(managedTitle, {}, x.display());
    ASSERT_NE(managed.id(), 0u);
    ASSERT_TRUE(managed.Activate());
    ASSERT_TRUE(manager.End(SIGKILL));

    const QString laterTitle = UniqueTitle("Mapped later");
    TestWindow later(laterTitle, {}, x.display());
    ASSERT_NE(later.id(), 0u);
    platform::XcbWindowService windows(x.display());
    EXPECT_EQ(windows.FindTopLevels(laterTitle), std::vector<platform::WindowId>{later.id()});
    EXPECT_EQ(windows.FindTopLevels(managedTitle), std::vector<platform::WindowId>{managed.id()});
    EXPECT_TRUE(later.Activate()) << "the active window is still " << windows.ActiveWindow();
}

} // namespace
