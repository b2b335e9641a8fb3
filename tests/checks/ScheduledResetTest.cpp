#include "checks/AppLivenessCheck.h"
#include "support/SupervisedClient.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

namespace {

// Each check's failure on its own seconds, through the tick and the restart gate, to the reset
// byte at the board and the reason in the reset history. The windows are on an X server of the
// test's own.
struct ScheduledReset : ::testing::Test, SupervisedClient {
    void SetUp() override {
        ASSERT_TRUE(x.Start());
        Make(x.display());
        StartLinked();
    }

    const QString title = UniqueTitle("Miner");
    PrivateXServer x;
    std::unique_ptr<TestWindow> miner;
};

struct ScheduledResetRow {
    const char* name;
    std::function<void(ScheduledReset&)> arrange; // once linked
    std::function<void(ScheduledReset&)> fail;    // right before the first second it fails on
    std::vector<std::int32_t> failsAt;            // the last one resets
    const char* failureLine;                      // %1: the watched window's title
    event::ResetAsk asked;
    const char* code;
    const char* words; // %1: the watched window's title
    // A lost card's line after the failure line, and the addresses the reset record carries.
    const char* cardLine = nullptr;
    QStringList cards{};
};

void PrintTo(const ScheduledResetRow& row, std::ostream* os) {
    *os << row.name;
}

// A row's text with the watched window's title for its %1.
QString WithTitle(const char* text, const QString& title) {
    const QString filled = QString::fromUtf8(text);
    return filled.contains(QStringLiteral("%1")) ? filled.arg(title) : filled;
}

class ScheduledResets : public ScheduledReset,
                        public ::testing::WithParamInterface<ScheduledResetRow> {};

TEST_P(ScheduledResets, FailureOnItsSecondReachesTheBoardWithItsReason) {
    const ScheduledResetRow& row = GetParam();
    const QString failureLine = WithTitle(row.failureLine, title);
    if (row.arrange)
        row.arrange(*this);
    if (HasFatalFailure())
        return;

    for (std::size_t i = 0; i < row.failsAt.size(); ++i) {
        const std::int32_t second = row.failsAt[i];
        SCOPED_TRACE(::testing::Message() << "second " << second);
        TickAt(second - 1);
        EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(300))) << "a second early";
        if (i == 0 && row.fail)
            row.fail(*this);
        TickAt(second);
        if (i + 1 < row.failsAt.size()) {
            ASSERT_TRUE(WaitUntil([&] { return runLog().count(failureLine) == int(i) + 1; }))
                << runLog().toStdString();
            EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(300))) << "a failure too soon";
        }
    }
    ASSERT_TRUE(ResetArrives()) << runLog().toStdString();
    EXPECT_EQ(runLog().count(failureLine), int(row.failsAt.size())) << runLog().toStdString();

    const QList<HistoryRecord> resets = this->resets();
    ASSERT_EQ(resets.size(), 1);
    EXPECT_TRUE(resets[0].isSentReset());
    EXPECT_EQ(resets[0].reason.asked, row.asked);
    EXPECT_EQ(resets[0].reason.code, QString::fromLatin1(row.code));
    EXPECT_EQ(resets[0].reason.words, WithTitle(row.words, title));
    EXPECT_EQ(resets[0].reason.cards, row.cards);
    if (row.cardLine) {
        EXPECT_EQ(runLog().count(QString::fromUtf8(row.cardLine)), 1) << runLog().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ScheduledResets,
    ::testing::Values(
        // A window that stops answering its probe fails the check of second 55 of the minute.
        ScheduledResetRow{"HungWindowAtSecond55",
                          [](ScheduledReset& t) {
                              t.miner = std::make_unique<TestWindow>(t.title, QStringList{},
                                                                     t.x.display());
                              ASSERT_NE(t.miner->id(), 0u);
                              t.app->settings().setTextAppname(t.title);
                          },
                          [](ScheduledReset& t) { t.miner->Hang(); },
                          {55},
                          "%1.exe is stopped!Restart the system automatically later!",
                          event::ResetAsk::Check,
                          "app-stopped",
                          "application stopped: %1"},
        // Second 50 of every two minutes; the first failure in a row only says so.
        ScheduledResetRow{"UnreachableHostOnItsSecondFailure",
                          [](ScheduledReset& t) {
                              t.app->settings().setTextHttpName(
                                  QStringLiteral("brindlecove-test.invalid"));
                          },
                          nullptr,
                          {50, 170},
                          "Cannot link:brindlecove-test.invalid!System restart later!",
                          event::ResetAsk::Check,
                          "host-unreachable",
                          "cannot reach brindlecove-test.invalid"},
        // Watched every second: the second after the card went.
        ScheduledResetRow{"LostVideoCard",
                          [](ScheduledReset& t) { t.app->settings().setCheckVideoCard(1); },
                          [](ScheduledReset& t) { t.pci.RemoveDevice(0x02); },
                          {7},
                          "VideoCard Error, Restart later!",
                          event::ResetAsk::Check,
                          "card-lost",
                          "a video card was lost, 1 left",
                          "0000:02:00.0 Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon "
                          "RX 470/480/570/570X/580/580X/590]",
                          {QStringLiteral("0000:02:00.0")}},
        // Still listed, but its configuration space reads all ones: lost by default.
        ScheduledResetRow{"VideoCardOffTheBus",
                          [](ScheduledReset& t) { t.app->settings().setCheckVideoCard(1); },
                          [](ScheduledReset& t) { t.pci.TakeOffBus(0x01); },
                          {7},
                          "VideoCard Error, Restart later!",
                          event::ResetAsk::Check,
                          "card-lost",
                          "a video card was lost, 1 left",
                          "0000:01:00.0 NVIDIA Corporation GP104 [GeForce GTX 1080]",
                          {QStringLiteral("0000:01:00.0")}},
        ScheduledResetRow{"ScheduledDay",
                          [](ScheduledReset& t) { t.app->state().TimedRestartDays = 1; },
                          nullptr,
                          {86400},
                          "Timed restart system!",
                          event::ResetAsk::Schedule,
                          "schedule",
                          "the timed restart every 1 days"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Test button's run of the same check logs the failure and asks for nothing.
TEST_F(ScheduledReset, HungWindowByTheTestButtonLogsWithoutAReset) {
    miner = std::make_unique<TestWindow>(title, QStringList{}, x.display());
    ASSERT_NE(miner->id(), 0u);
    app->settings().setTextAppname(title);
    miner->Hang();
    const QString failureLine =
        title + QStringLiteral(".exe is stopped!Restart the system automatically later!");
    app->TestApp();
    ASSERT_TRUE(WaitUntil([&] { return runLog().contains(failureLine); }));
    EXPECT_EQ(app->state().State, StateAppStopped);
    EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(500)));
    EXPECT_TRUE(resets().isEmpty());
}

// A window manager that ends, whether it tidies up or is killed, leaves its client list on the
// root, emptied or frozen. The watched windows, one mapped while it ran and one after, are still
// there and answer: each passes its round, and no reset comes.
struct ManagerEnd {
    const char* name;
    int signal;
};

void PrintTo(const ManagerEnd& end, std::ostream* os) {
    *os << end.name;
}

class WindowManagerEnds : public ScheduledReset,
                          public ::testing::WithParamInterface<ManagerEnd> {};

TEST_P(WindowManagerEnds, WatchedWindowsStillPassAndNoResetComes) {
    WindowManager manager;
    ASSERT_TRUE(manager.Start(x.display()));
    const QString beforeTitle = UniqueTitle("Miner mapped under the manager");
    TestWindow before(beforeTitle, {}, x.display());
    ASSERT_NE(before.id(), 0u);
    ASSERT_TRUE(manager.End(GetParam().signal));
    const QString afterTitle = UniqueTitle("Miner mapped after it");
    TestWindow after(afterTitle, {}, x.display());
    ASSERT_NE(after.id(), 0u);

    const struct {
        const TestWindow& window;
        const QString& title;
        std::int32_t second;
    } rounds[] = {{before, beforeTitle, 55}, {after, afterTitle, 115}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.title.toStdString());
        app->settings().setTextAppname(round.title);
        TickAt(round.second);
        // The window is found at once; its answer may take the whole limit.
        EXPECT_TRUE(WaitUntil([&] { return app->state().AppWindow == round.window.id(); },
                              std::chrono::seconds(5)));
        EXPECT_FALSE(ResetArrives(AppLivenessCheck::kAnswerLimit + std::chrono::seconds(1)));
        EXPECT_EQ(app->state().State, StateNormal);
    }
    EXPECT_FALSE(runLog().contains(QStringLiteral("is stopped!"))) << runLog().toStdString();
    EXPECT_TRUE(resets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, WindowManagerEnds,
                         ::testing::Values(ManagerEnd{"Terminated", SIGTERM},
                                           ManagerEnd{"Killed", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
