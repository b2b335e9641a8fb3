/*
 * Links a LinkHarness to fake HID boards built by HidBoard in the harness's sysfs and devfs tree,
 * sometimes beside pseudo-terminal serial boards. The tests check which node the search picks and
 * what each feed and reset writes. They also cover an unplug, a serial port left open by a probe,
 * a node with no reader and a node that cannot be opened. Timer1Tick drives the search and
 * TMRCommTick the feed, and each board returns the 9-byte reports it received.
 */
#include "support/HidBoard.h"
#include "support/LinkHarness.h"
#include "support/PtyBoard.h"

#include <gtest/gtest.h>

namespace {

// One report of the output length 9: byte 0 is zero, byte 1 carries the reset command 0xFF, and
// the remaining seven bytes are zero.
const QByteArray kReset("\x00\xFF\x00\x00\x00\x00\x00\x00\x00", 9);
const QString kHidLinked = QStringLiteral("看门狗已连接！");

TEST(HidLinkTest, FoundBeforeASerialBoardFedResetAndBackAfterUnplug) {
    TempHome scratch;
    PtyBoard serialBoard(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(serialBoard.plug());
    LinkHarness harness({serialBoard.linkPath()});
    // The mouse has other vendor and product ids, so the search must skip it. The boards use
    // HidBoard's default ids.
    HidBoard mouse(harness.sysfs(), harness.devfs(), 0, 0x046D, 0xC52B);
    HidBoard board(harness.sysfs(), harness.devfs(), 2);
    HidBoard second(harness.sysfs(), harness.devfs(),
                    10); // lists before hidraw2 by name, not by number
    ASSERT_TRUE(mouse.plug());
    ASSERT_TRUE(board.plug());
    ASSERT_TRUE(second.plug());

    harness.link->Timer1Tick();
    ASSERT_TRUE(harness.link->Linked());
    EXPECT_EQ(harness.hid->Linked(), true);
    // The board on hidraw2 is picked over hidraw10, so the search does not take nodes in name
    // order.
    EXPECT_EQ(harness.hid->DevicePath(), board.devicePath());
    EXPECT_EQ(harness.hid->OutputReportByteLength(), 9);
    EXPECT_EQ(harness.link->StatusText(), kHidLinked);
    EXPECT_EQ(harness.logLines(), QStringList{kHidLinked});
    EXPECT_TRUE(serialBoard.receive(1, 100).isEmpty()) << "the serial board is never probed";
    EXPECT_EQ(board.receive(9), kHidFeed18) << "the first feed goes out with the link";

    harness.link->TMRCommTick();
    EXPECT_EQ(board.receive(9), kHidFeed18);
    harness.link->Command1Click();
    // Asking for up to 18 bytes over 200 ms but expecting exactly 9 shows that the reset is one
    // report and not two.
    EXPECT_EQ(board.receive(18, 200), kReset) << "one report of the output length";
    harness.link->TMRCommTick();
    EXPECT_EQ(board.receive(9), kHidFeed18) << "the feed takes byte 1 back";
    EXPECT_TRUE(second.receive(1, 50).isEmpty());

    // Unplugged: the failed write is a lost link, and the search finds the other board.
    board.unplug();
    harness.link->TMRCommTick();
    // The failed write counts one lost link, and the HID handle goes back to -1.
    EXPECT_EQ(harness.lost, 1);
    EXPECT_EQ(harness.hid->Linked(), false);
    EXPECT_EQ(harness.hid->Handle(), -1);
    second.unplug();
    // With both boards gone, the search tick finds nothing and the status returns to the searching
    // text.
    harness.link->Timer1Tick();
    EXPECT_FALSE(harness.link->Linked());
    EXPECT_EQ(harness.link->StatusText(), QStringLiteral("正在查找看门狗..."));

    ASSERT_TRUE(board.plug());
    harness.link->Timer1Tick();
    ASSERT_TRUE(harness.link->Linked());
    EXPECT_EQ(harness.hid->Linked(), true);
    EXPECT_EQ(harness.logLines().count(kHidLinked), 1) << "found again, not logged again";
    EXPECT_EQ(board.receive(9), kHidFeed18) << "fed again with the link";
    harness.link->TMRCommTick();
    EXPECT_EQ(board.receive(9), kHidFeed18);
}

TEST(HidLinkTest, ProbePortLeftOpenIsClosedWhenTheHidPassMatches) {
    TempHome scratch;
    PtyBoard silent(scratch.file(QStringLiteral("ttySILENT")));
    ASSERT_TRUE(silent.plug());
    LinkHarness harness({scratch.file("ttyNONE0"), silent.linkPath()});
    harness.link->Timer1Tick(); // probe step, no COM0 to open
    harness.link->Timer1Tick(); // answer step, port 0 to 1
    harness.link->Timer1Tick(); // probe step opens COM1
    ASSERT_EQ(harness.serial->PortHandle(), silent.linkPath());

    HidBoard board(harness.sysfs(), harness.devfs(), 0);
    ASSERT_TRUE(board.plug());
    harness.link->Timer1Tick();
    ASSERT_EQ(harness.hid->Linked(), true);
    // When the HID pass links, the serial port that the probe left open waiting for an answer is
    // closed, so no serial handle is left.
    EXPECT_TRUE(harness.serial->PortHandle().isEmpty());
}

TEST(HidLinkTest, NoBoardLeavesNothingOpen) {
    LinkHarness harness({});
    HidBoard mouse(harness.sysfs(), harness.devfs(), 0, 0x046D, 0xC52B);
    ASSERT_TRUE(mouse.plug());
    // FindTheHid returns 0 when no node matches; here the only node is the mouse.
    EXPECT_EQ(harness.hid->FindTheHid(), 0);
    EXPECT_EQ(harness.hid->Linked(), false);
    EXPECT_EQ(harness.hid->Handle(), -1);
    harness.hid->CloseHidHandles(); // closes nothing
    EXPECT_EQ(harness.hid->Handle(), -1);
}

TEST(HidLinkTest, BoardWithoutADriverBehindItDoesNotMatch) {
    LinkHarness harness({});
    HidBoard board(harness.sysfs(), harness.devfs(), 0);
    ASSERT_TRUE(board.plug(/*listen=*/false)); // node present, nobody reading it
    // A node with no reader behind it gives 0 and logs nothing, unlike a node that matches but
    // cannot be opened.
    EXPECT_EQ(harness.hid->FindTheHid(), 0);
    EXPECT_TRUE(harness.logLines().isEmpty());
}

// The node exists but the user may not open it: said once, in plain words.
class DeniedBus final : public platform::HidrawBus {
public:
    // Passes listing and reading through to the real bus, so the board is still found. Every Open
    // is refused with a permission error, and every write fails.
    explicit DeniedBus(platform::HidrawBus& real) : real_(real) {}
    platform::HidrawChanges TakeChanges() override { return real_.TakeChanges(); }
    std::vector<platform::HidrawNode> List() override { return real_.List(); }
    std::optional<QByteArray> ReadUevent(const platform::HidrawNode& n) override {
        return real_.ReadUevent(n);
    }
    std::optional<QByteArray> ReadReportDescriptor(const platform::HidrawNode& n) override {
        return real_.ReadReportDescriptor(n);
    }
    platform::HidrawOpenResult Open(const QString&) override {
        return {-1, true, QStringLiteral("Permission denied")};
    }
    bool Write(int, const std::uint8_t*, std::size_t, QString*) override { return false; }
    void Close(int) override {}

private:
    platform::HidrawBus& real_;
};

TEST(HidLinkTest, BoardThatCannotBeOpenedIsExplainedOnce) {
    TempHome scratch;
    platform::LinuxHidrawBus real(scratch.file("sys"), scratch.file("dev"));
    DeniedBus denied(real);
    LinkHarness harness({}, &denied);
    HidBoard board(scratch.file("sys"), scratch.file("dev"), 0);
    ASSERT_TRUE(board.plug());
    // Each of the five search ticks meets the same refused node, yet a single log line results,
    // naming the node path, the error text and udev.
    for (int tick = 0; tick < 5; ++tick)
        harness.link->Timer1Tick();
    EXPECT_FALSE(harness.link->Linked());
    ASSERT_EQ(harness.logLines().size(), 1);
    EXPECT_TRUE(harness.logLines()[0].contains(board.devicePath()));
    EXPECT_TRUE(harness.logLines()[0].contains(QStringLiteral("Permission denied")));
    EXPECT_TRUE(harness.logLines()[0].contains(QStringLiteral("udev")));
}

} // namespace
