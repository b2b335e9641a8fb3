#include "checks/VideoCardWatch.h"
#include "platform/linux/PciVideoControllers.h"
#include "support/FakePciTree.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QString kGtx1080 = QStringLiteral("NVIDIA Corporation GP104 [GeForce GTX 1080]");
const QString kRx580 = QStringLiteral(
    "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]");

struct VideoWatchFixture : ::testing::Test {
    FakePciTree sysfs;
    platform::PciVideoControllers controllers{sysfs.root.path()};
    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file("RunLog.txt")};
    VideoCardWatch watch{state, log, controllers};

    void AddRig() {
        sysfs.AddDevice(0x00, 0x060000, 0x8086, 0x1237); // host bridge: not a video controller
        sysfs.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
        sysfs.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
        sysfs.AddDevice(0x03, 0x030200, 0x10de, 0x1b80); // 3D controller, base class 3 too
        sysfs.AddDevice(0x04, 0x020000, 0x8086, 0x100e); // network
    }
};

TEST_F(VideoWatchFixture, CountsOnlyDisplayControllers) {
    AddRig();
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(3));
}

TEST_F(VideoWatchFixture, FirstCheckOnlyRecordsThenAFallIsLoggedOnce) {
    AddRig();
    watch.Check(true);
    EXPECT_EQ(state.CardCount, 3);
    EXPECT_EQ(state.State, StateNormal);
    EXPECT_EQ(box.text(), QString());

    sysfs.RemoveDevice(0x02);
    watch.Check(true);
    watch.Check(true);
    EXPECT_EQ(state.CardCount, 2);
    EXPECT_EQ(state.State, StateCardLost);
    EXPECT_EQ(box.text(), QStringLiteral("VideoCard Error, Restart later!\r\n"));
}

TEST_F(VideoWatchFixture, FirstCheckWithNoControllersIsNoFailure) {
    watch.Check(true);
    EXPECT_EQ(state.CardCount, 0);
    EXPECT_EQ(state.State, StateNormal);
}

TEST_F(VideoWatchFixture, ChineseFallLineAndAnAddedCardIsRecordedSilently) {
    state.Language = 1;
    sysfs.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
    watch.Check(true);
    sysfs.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
    watch.Check(true);
    EXPECT_EQ(state.CardCount, 2);
    EXPECT_EQ(box.text(), QString());
    sysfs.RemoveDevice(0x01);
    watch.Check(true);
    EXPECT_EQ(box.text(), QStringLiteral("显卡异常,系统即将重启！\r\n"));
}

TEST_F(VideoWatchFixture, UncheckedDoesNothingAndTheNextCheckComparesWithTheOldCount) {
    AddRig();
    watch.Check(true);
    sysfs.RemoveBus(); // a query now would fail: unchecked must not query
    watch.Check(false);
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(state.CardCount, 3);

    AddRig();
    sysfs.RemoveDevice(0x01);
    watch.Check(true);
    EXPECT_EQ(state.State, StateCardLost);
}

TEST_F(VideoWatchFixture, QueryThatCannotBeMadeIsLoggedOnceAndKeepsTheCount) {
    AddRig();
    watch.Check(true);
    sysfs.RemoveBus();
    watch.Check(true);
    watch.Check(true);
    EXPECT_EQ(state.CardCount, 3);
    EXPECT_EQ(state.State, StateNormal);
    EXPECT_EQ(
        box.text().count(QStringLiteral("Cannot query the video cards, the last count is kept: ")),
        1)
        << box.text().toStdString();

    // Once the query works again a later breakdown is said again.
    AddRig();
    watch.Check(true);
    sysfs.RemoveBus();
    watch.Check(true);
    EXPECT_EQ(box.text().count(QStringLiteral("Cannot query the video cards")), 2);
    EXPECT_EQ(state.State, StateNormal);
}

TEST_F(VideoWatchFixture, ListReplacesTheBoxWithNumberedNamesInAddressOrder) {
    box.setText(QStringLiteral("older lines\r\n"));
    sysfs.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
    sysfs.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
    watch.GetGraphicsCardList();
    EXPECT_EQ(box.text(), QStringLiteral("1.") + kGtx1080 + QStringLiteral("\r\n2.") + kRx580 +
                              QStringLiteral("\r\n"));
    EXPECT_FALSE(QFile::exists(home.file("RunLog.txt"))) << "the list is for the screen only";
}

TEST_F(VideoWatchFixture, UnknownIdsAreNamedInHex) {
    sysfs.AddDevice(0x01, 0x030000, 0x7a7a, 0xabcd);
    watch.GetGraphicsCardList();
    EXPECT_TRUE(box.text().startsWith(QStringLiteral("1."))) << box.text().toStdString();
    EXPECT_TRUE(box.text().contains(QStringLiteral("7a7a"))) << box.text().toStdString();
    EXPECT_TRUE(box.text().contains(QStringLiteral("abcd"))) << box.text().toStdString();
}

TEST_F(VideoWatchFixture, ListThatCannotBeMadeSaysWhy) {
    sysfs.RemoveBus();
    box.setText(QStringLiteral("older lines\r\n"));
    watch.GetGraphicsCardList();
    EXPECT_TRUE(box.text().startsWith(QStringLiteral("Cannot query the video cards: ")))
        << box.text().toStdString();
}

} // namespace
