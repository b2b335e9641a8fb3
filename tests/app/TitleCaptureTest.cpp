/*
 * Drives TitleCapture against real windows on a test display. The fixture makes a "main window"
 * and builds the capture with a View whose callbacks record each captured title, the status text,
 * the green flag and the timer flag. The tests activate windows and call Timer3Tick, then compare
 * what was captured. A tick captures the active window's title only when that window differs from
 * state.LastForeground. It passes over the main window, the main caption, the client process's
 * windows and windows that name no program, yet still counts them as another window. A final test
 * uses an X server of its own, stops and resumes it, and shows that a tick neither waits on a
 * silent display nor loses the window.
 */
#include "app/TitleCapture.h"
#include "platform/linux/XcbWindowService.h"
#include "support/WaitUntil.h"
#include "support/X11TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Real windows on the test display; the "main window" is one of them, named by id.
class TitleCaptureOnDisplay : public OnTestDisplay {
protected:
    void SetUp() override {
        OnTestDisplay::SetUp();
        // The base may have skipped or failed for lack of a display, and then no window must be
        // made.
        if (IsSkipped() || HasFatalFailure())
            return;
        own = std::make_unique<TestWindow>(UniqueTitle("main window"));
        ASSERT_NE(own->id(), 0u);
        // The test process itself is the client, so helper windows, which run in processes of
        // their own, can be captured.
        MakeCapture(QCoreApplication::applicationPid());
    }

    // Replaces any earlier capture. The callbacks hold `this`, so the fixture must outlive the
    // capture. Windows whose process is ownProcess are never captured.
    void MakeCapture(std::int64_t ownProcess) {
        capture =
            std::make_unique<TitleCapture>(state, *windows,
                                           TitleCapture::View{
                                               [this] { return own->id(); },
                                               [this] { return caption; },
                                               [this](const QString& t) { captured.push_back(t); },
                                               [this](const QString& t) { status = t; },
                                               [this](bool g) { green = g; },
                                               [this](bool r) { timerRunning = r; },
                                           },
                                           ownProcess);
    }

    // The user activates `window`; then one Timer3 tick.
    void ActivateAndTick(TestWindow& window) {
        ASSERT_TRUE(window.Activate());
        // Activate must succeed before the tick, or the tick would read whichever window was
        // active before.
        capture->Timer3Tick();
    }

    const QString caption = UniqueTitle("Brindlecove V4.036");
    MonitorState state;
    std::unique_ptr<TestWindow> own;
    std::unique_ptr<TitleCapture> capture;
    std::vector<QString> captured;
    QString status;
    bool green = false;
    bool timerRunning = false;
};

TEST_F(TitleCaptureOnDisplay, ClickStartsTheTimerTurnsGreenAndSaysWhatToDoEachTime) {
    // Language 1 gives the other status text. Both clicks must start the timer and turn the button
    // green, and neither click may capture anything by itself.
    state.Language = 1;
    capture->AutoGetClick();
    EXPECT_TRUE(timerRunning);
    EXPECT_TRUE(green);
    EXPECT_EQ(status, QStringLiteral("将鼠标点击一下被监控的程序即可自动获取程序窗口名称"));
    state.Language = 0;
    capture->AutoGetClick();
    EXPECT_EQ(status, QStringLiteral("Click the monitored application window"));
    EXPECT_TRUE(timerRunning);
    EXPECT_TRUE(green);
    EXPECT_TRUE(captured.empty());
}

TEST_F(TitleCaptureOnDisplay, WindowsAThenBThenAAreEachCapturedOnceWhenActivated) {
    TestWindow a(UniqueTitle("Miner A")), b(UniqueTitle("Miner B"));
    ASSERT_NE(a.id(), 0u);
    ASSERT_NE(b.id(), 0u);
    capture->AutoGetClick();

    // The main window is active right after the click, and the tick must not take it.
    ActivateAndTick(*own); // the user has just clicked AutoGet
    EXPECT_TRUE(captured.empty());
    ActivateAndTick(a);
    // The same window is still active, so it equals LastForeground and gives no second capture.
    capture->Timer3Tick(); // A is still active: nothing new
    ActivateAndTick(b);
    // A is captured again after B: what counts is a change of active window, not a new title.
    ActivateAndTick(a);
    EXPECT_EQ(captured, (std::vector<QString>{UniqueTitle("Miner A"), UniqueTitle("Miner B"),
                                              UniqueTitle("Miner A")}));
}

TEST_F(TitleCaptureOnDisplay, MainWindowIsSkippedButCountsAsAnotherWindowInBetween) {
    TestWindow a(UniqueTitle("Miner A"));
    ASSERT_NE(a.id(), 0u);
    ActivateAndTick(a);
    // The main window gives no capture, but it becomes LastForeground, so the next activation of A
    // is a change and A is captured twice.
    ActivateAndTick(*own);
    ActivateAndTick(a);
    EXPECT_EQ(captured, (std::vector<QString>{UniqueTitle("Miner A"), UniqueTitle("Miner A")}));
    EXPECT_EQ(state.LastForeground, a.id());
}

TEST_F(TitleCaptureOnDisplay, TitleEqualToTheMainCaptionIsNeverCaptured) {
    // A window of another process that shows the main caption is passed over, yet it is recorded
    // as seen.
    TestWindow secondCopy(caption);
    ASSERT_NE(secondCopy.id(), 0u);
    ActivateAndTick(secondCopy);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(state.LastForeground, secondCopy.id());
}

TEST_F(TitleCaptureOnDisplay, WindowsOfTheClientsOwnProcessAreNeverCaptured) {
    TestWindow dialog(UniqueTitle("Serial port error"));
    ASSERT_NE(dialog.id(), 0u);
    // Rebuilds the capture with the helper's process as the client, so the dialog belongs to the
    // client's own process.
    MakeCapture(dialog.pid()); // as if the helper were the client
    ActivateAndTick(dialog);
    EXPECT_TRUE(captured.empty());
}

// Windows that name no program: a click on them leaves the captured title as it was.
struct PassOverCase {
    const char* name;
    const char* flags;
};

void PrintTo(const PassOverCase& c, std::ostream* os) {
    *os << c.name;
}

class TitleCapturePassesOver : public TitleCaptureOnDisplay,
                               public ::testing::WithParamInterface<PassOverCase> {};

TEST_P(TitleCapturePassesOver, ClickLeavesTheTitleAndCountsAsAnotherWindow) {
    TestWindow a(UniqueTitle("Miner A"));
    // The row's name is also the title, and its flags are split into separate helper arguments.
    // For example, "--dock" makes a dock window.
    TestWindow other(UniqueTitle(GetParam().name),
                     QString::fromUtf8(GetParam().flags).split(QLatin1Char(' ')));
    ASSERT_NE(a.id(), 0u);
    ASSERT_NE(other.id(), 0u);
    ActivateAndTick(a);
    ActivateAndTick(other);
    // A passed-over window still replaces LastForeground, so A after it counts as a new window.
    EXPECT_EQ(state.LastForeground, other.id());
    ActivateAndTick(a);
    EXPECT_EQ(captured, (std::vector<QString>{UniqueTitle("Miner A"), UniqueTitle("Miner A")}));
}

INSTANTIATE_TEST_SUITE_P(Windows, TitleCapturePassesOver,
                         ::testing::Values(PassOverCase{"untitled", "--untitled"},
                                           PassOverCase{"desktop", "--desktop"},
                                           PassOverCase{"dock", "--dock"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LongTitleCase {
    const char* name;
    QChar fill;
};

void PrintTo(const LongTitleCase& c, std::ostream* os) {
    *os << c.name;
}

class TitleCaptureLong : public TitleCaptureOnDisplay,
                         public ::testing::WithParamInterface<LongTitleCase> {};

// The application check looks for the whole title: a cut one would never be found.
TEST_P(TitleCaptureLong, ThreeHundredCharactersArriveWhole) {
    QString longTitle = UniqueTitle("T");
    // Pads to exactly 300 characters. A title of length n gets 300 − n copies of the fill. The
    // non-Latin fill checks that characters outside Latin-1 arrive whole as well.
    longTitle += QString(300 - longTitle.size(), GetParam().fill);
    ASSERT_EQ(longTitle.size(), 300);
    TestWindow window(longTitle);
    ASSERT_NE(window.id(), 0u);
    ActivateAndTick(window);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], longTitle);
    // The captured title must be enough to find the window again by its full title.
    EXPECT_EQ(windows->FindTopLevel(longTitle), window.id());
}

INSTANTIATE_TEST_SUITE_P(Titles, TitleCaptureLong,
                         ::testing::Values(LongTitleCase{"latin", QLatin1Char('x')},
                                           LongTitleCase{"cjk", QChar(0x77FF)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The capture while the X server is stopped (SIGSTOP): a server of the test's own.
TEST(TitleCaptureOnStoppedDisplay, TickWhileStoppedTakesNothingAndALaterTickCatchesUp) {
    // A server of the test's own, so that stopping it touches no other test.
    PrivateXServer x;
    ASSERT_TRUE(x.Start());
    platform::XcbWindowService windows(x.display());
    const QString title = UniqueTitle("Miner A");
    TestWindow own(UniqueTitle("main window"), {}, x.display());
    TestWindow a(title, {}, x.display());
    ASSERT_NE(own.id(), 0u);
    ASSERT_NE(a.id(), 0u);
    MonitorState state;
    std::vector<QString> captured;
    TitleCapture capture(state, windows,
                         TitleCapture::View{
                             [&own] { return own.id(); },
                             [] { return QStringLiteral("Brindlecove V4.036"); },
                             [&captured](const QString& t) { captured.push_back(t); },
                             [](const QString&) {},
                             [](bool) {},
                             [](bool) {},
                         },
                         QCoreApplication::applicationPid());
    ASSERT_TRUE(a.Activate());

    // Three ticks against the stopped server must return within a second in total.
    x.Stop();
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; tick < 3; ++tick)
        capture.Timer3Tick();
    EXPECT_LT(clock.elapsed(), 1000) << "the ticks waited on the stopped server";
    EXPECT_TRUE(captured.empty());
    // The window the stopped display could not report is not marked as seen, so the tick after the
    // restart still takes it.
    EXPECT_EQ(state.LastForeground, 0u) << "a window the display did not show counts as seen";

    x.Continue();
    // The catch-up tick only makes sense once the service gets answers again.
    ASSERT_TRUE(WaitUntil([&windows] { return windows.Answering(); }));
    capture.Timer3Tick();
    EXPECT_EQ(captured, std::vector<QString>{title});
    EXPECT_EQ(state.LastForeground, a.id());
}

} // namespace
