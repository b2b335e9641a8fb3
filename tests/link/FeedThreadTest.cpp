#include "link/FeedThread.h"
#include "support/HidBoard.h"
#include "support/LinkHarness.h"
#include "support/PtyBoard.h"
#include "support/WaitUntil.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// One board, serial on a pseudo-terminal or HID in the harness's tree, linked through the harness.
struct TwoThreadCase {
    const char* name;
    bool hid;
};
void PrintTo(const TwoThreadCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedFromItsOwnThread : public ::testing::TestWithParam<TwoThreadCase> {
protected:
    FeedFromItsOwnThread()
        : serialBoard(scratch.file(QStringLiteral("ttyBOARD"))), harness({serialBoard.linkPath()}),
          hidBoard(harness.sysfs(), harness.devfs(), 0) {}

    void SetUp() override {
        ASSERT_TRUE(GetParam().hid ? hidBoard.plug() : serialBoard.plug());
        for (int tick = 0; tick < 40 && !harness.link->Linked(); ++tick) {
            harness.link->Timer1Tick();
            if (!GetParam().hid && !harness.link->Linked() &&
                harness.serial->PortHandle() == serialBoard.linkPath())
                serialBoard.answerProbe(0x01, 0x05);
        }
        ASSERT_TRUE(harness.link->Linked());
        EXPECT_EQ(commands(1), QByteArray(1, char(0x12))) << "fed with the link";
    }

    // The command bytes of the next `count` sends: byte 1 of each HID report, or the bytes.
    QByteArray commands(int count, int timeoutMs = 2000) {
        if (!GetParam().hid)
            return serialBoard.receive(count, timeoutMs);
        const QByteArray reports = hidBoard.receive(count * 9, timeoutMs);
        QByteArray bytes;
        for (qsizetype at = 0; at + 9 <= reports.size(); at += 9) {
            if (reports.mid(at + 2, 7) != QByteArray(7, '\0'))
                bytes += '?'; // a report that mixes two
            bytes += reports.at(at + 1);
        }
        return bytes;
    }

    void unplug() { GetParam().hid ? hidBoard.unplug() : serialBoard.unplug(); }

    TempHome scratch;
    PtyBoard serialBoard;
    LinkHarness harness;
    HidBoard hidBoard;
};

// The feed's thread and the core's reset share the transport's one buffer: without the lock a
// reset can go out as a feed, or a feed as a second reset.
TEST_P(FeedFromItsOwnThread, ResetAndFeedFromTwoThreadsNeverMix) {
    constexpr int kResets = 40;
    constexpr int kMostFeeds = 2000; // within what the board's line holds unread
    std::atomic<bool> resetsDone{false};
    int feeds = 0;
    // Feeds all the while the resets go out, each write a little apart.
    std::thread feeder([&] {
        while (!resetsDone && feeds < kMostFeeds) {
            EXPECT_TRUE(harness.link->FeedFromThread());
            ++feeds;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int i = 0; i < kResets; ++i)
        harness.link->SendResetCommand();
    resetsDone = true;
    feeder.join();

    const QByteArray got = commands(feeds + kResets);
    ASSERT_EQ(got.size(), feeds + kResets);
    EXPECT_EQ(got.count(char(0xFF)), kResets) << "each reset once, none lost or doubled";
    EXPECT_EQ(got.count(char(0x12)), feeds);
    EXPECT_TRUE(commands(1, 100).isEmpty());
}

// A board gone at a feed of the thread: the thread stops, says so once, and the link goes back
// to the search on the owner's call, as after a failed feed of the core.
TEST_P(FeedFromItsOwnThread, LinkLossFoundByTheThreadGoesBackToTheOwner) {
    std::atomic<int> lost{0};
    FeedThread feed([this] { return harness.link->FeedFromThread(); }, [&lost] { ++lost; });
    feed.Start();
    EXPECT_EQ(commands(1, 3000), QByteArray(1, char(0x12))) << "a second after the link";
    unplug();
    ASSERT_TRUE(WaitUntil([&lost] { return lost.load() > 0; }, std::chrono::milliseconds(3000)));
    EXPECT_FALSE(harness.link->Linked());
    EXPECT_EQ(harness.lost, 0) << "the owner is told on its own thread, not from the feed's";
    harness.link->FeedLost();
    EXPECT_EQ(harness.lost, 1);
    std::this_thread::sleep_for(FeedThread::kPeriod * 2);
    EXPECT_EQ(lost.load(), 1);
    feed.Stop();
    EXPECT_FALSE(feed.Running());
    harness.link->Timer1Tick();
    EXPECT_EQ(harness.statuses.back(), QStringLiteral("正在查找看门狗..."));
}

// A core that stops answering stops the feed, so the board resets a PC whose client hangs; the
// next answer opens the gate again. Judged by the feeds the thread held back, not by the clock.
TEST(FeedThreadGate, ClosesWhileTheCoreIsSilentAndOpensAtItsNextAnswer) {
    std::atomic<int> feeds{0};
    FeedThread feed([&feeds] { return ++feeds, true; }, [] {}, std::chrono::milliseconds(1500));
    feed.Start();
    ASSERT_TRUE(WaitUntil([&] { return feed.HeldBack() >= 1; }))
        << "the gate never closed on a silent core; " << feeds.load() << " feeds went out";
    const int fedBeforeClosing = feeds.load();
    EXPECT_LE(fedBeforeClosing, 1) << "fed past the gate";
    ASSERT_TRUE(WaitUntil([&] { return feed.HeldBack() >= 3; }));
    EXPECT_EQ(feeds.load(), fedBeforeClosing) << "a feed went out with the gate closed";

    // The core's tick answers every time it runs.
    ASSERT_TRUE(WaitUntil([&] {
        feed.Heartbeat();
        return feeds.load() > fedBeforeClosing;
    })) << "the gate stayed closed after the core answered";
    feed.Stop();
}

INSTANTIATE_TEST_SUITE_P(Transports, FeedFromItsOwnThread,
                         ::testing::Values(TwoThreadCase{"Serial", false},
                                           TwoThreadCase{"Hid", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
