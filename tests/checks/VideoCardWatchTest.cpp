#include "checks/VideoCardWatch.h"
#include "platform/linux/PciVideoControllers.h"
#include "support/FakePciTree.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <optional>
#include <ostream>
#include <vector>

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
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles()};
    bool switchedOn = true;   // Check_video_card
    bool offBusIsLost = true; // CardOffBusIsLost
    VideoCardWatch watch{state, log, controllers, [this] { return switchedOn; },
                         [this] { return offBusIsLost; }};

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
    EXPECT_EQ(box.text(), QStringLiteral("VideoCard Error, Restart later!\r\n0000:02:00.0 ") +
                              kRx580 + QStringLiteral("\r\n"));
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
    EXPECT_EQ(box.text(), QStringLiteral("显卡异常,系统即将重启！\r\n0000:01:00.0 ") + kGtx1080 +
                              QStringLiteral("\r\n"));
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

// A lost card stays lost: every second asks for the restart again, also once the watch is
// switched off, and the one failure line and outcome stay one.
TEST_F(VideoWatchFixture, ScheduledRunAsksForTheRestartEverySecondWhileTheCardIsLost) {
    std::vector<event::ResetReason> asked;
    std::vector<event::CheckOutcome> outcomes;
    watch.Connect({[&](const event::CheckOutcome& o) { outcomes.push_back(o); },
                   [&](const event::ResetReason& r) { asked.push_back(r); }});
    AddRig();
    watch.RunScheduled();
    EXPECT_TRUE(asked.empty());
    sysfs.RemoveDevice(0x02);
    watch.RunScheduled();
    watch.RunScheduled();
    switchedOn = false;
    watch.RunScheduled();
    ASSERT_EQ(asked.size(), 3u);
    for (const event::ResetReason& reason : asked) {
        EXPECT_EQ(reason.asked, event::ResetAsk::Check);
        EXPECT_EQ(reason.code, QStringLiteral("card-lost"));
        EXPECT_EQ(reason.words, QStringLiteral("a video card was lost, 2 left"));
        EXPECT_EQ(reason.cards, QStringList{QStringLiteral("0000:02:00.0")});
    }
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].check, QStringLiteral("video"));
    EXPECT_FALSE(outcomes[0].passed);
    EXPECT_EQ(box.text(), QStringLiteral("VideoCard Error, Restart later!\r\n0000:02:00.0 ") +
                              kRx580 + QStringLiteral("\r\n"));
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
    // The name first, as the list has always read; the address tells two of one model apart.
    EXPECT_EQ(box.text(), QStringLiteral("1.") + kGtx1080 + QStringLiteral(" 0000:01:00.0\r\n2.") +
                              kRx580 + QStringLiteral(" 0000:02:00.0\r\n"));
    EXPECT_FALSE(QFile::exists(home.file("RunLog.txt"))) << "the list is for the screen only";
}

TEST_F(VideoWatchFixture, UnknownIdsAreNamedInHex) {
    sysfs.AddDevice(0x01, 0x030000, 0x7a7a, 0xabcd);
    watch.GetGraphicsCardList();
    EXPECT_TRUE(box.text().startsWith(QStringLiteral("1.")) &&
                box.text().endsWith(QStringLiteral(" 0000:01:00.0\r\n")))
        << box.text().toStdString();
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

// Three cards: one is pulled, one falls off the bus (still listed, its config all ones).
struct LostCardCase {
    const char* name;
    bool offBusIsLost;
    QStringList lostLines; // after the fall's own line
    int left;
};

void PrintTo(const LostCardCase& c, std::ostream* os) {
    *os << c.name;
}

struct LostCardTable : VideoWatchFixture, ::testing::WithParamInterface<LostCardCase> {};

TEST_P(LostCardTable, TheFallIsFollowedByALinePerLostCard) {
    const LostCardCase& c = GetParam();
    offBusIsLost = c.offBusIsLost;
    std::vector<event::ResetReason> asked;
    watch.Connect({{}, [&](const event::ResetReason& r) { asked.push_back(r); }});
    sysfs.AddDevice(0x00, 0x060000, 0x8086, 0x1237); // host bridge
    sysfs.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
    sysfs.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
    sysfs.AddDevice(0x03, 0x030000, 0x10de, 0x2206);
    watch.RunScheduled();
    ASSERT_EQ(state.CardCount, 3);
    ASSERT_EQ(box.text(), QString());

    sysfs.RemoveDevice(0x02);
    sysfs.TakeOffBus(0x03);
    sysfs.TakeOffBus(0x00); // not a video controller: never counted, never named
    watch.RunScheduled();
    watch.RunScheduled();

    EXPECT_EQ(state.CardCount, c.left);
    EXPECT_EQ(box.text(), QStringLiteral("VideoCard Error, Restart later!\r\n") +
                              c.lostLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    ASSERT_EQ(asked.size(), 2u);
    QStringList addresses;
    for (const QString& line : c.lostLines)
        addresses.append(line.section(u' ', 0, 0));
    EXPECT_EQ(asked.back().cards, addresses);
    EXPECT_EQ(watch.lost(), addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Options, LostCardTable,
    ::testing::Values(
        LostCardCase{"OffBusIsLost",
                     true,
                     {QStringLiteral("0000:02:00.0 ") + kRx580,
                      QStringLiteral("0000:03:00.0 NVIDIA Corporation GA102 [GeForce RTX 3080]")},
                     1},
        LostCardCase{"OffBusIsNotLost", false, {QStringLiteral("0000:02:00.0 ") + kRx580}, 2}),
    [](const ::testing::TestParamInfo<LostCardCase>& info) {
        return std::string(info.param.name);
    });

// Whether a card is on the bus is read from its config: one that cannot be read fails the count
// (logged once, the last count kept) rather than passing for a card on the bus or a lost one.
TEST_F(VideoWatchFixture, AConfigThatCannotBeReadFailsTheCountOnlyWhileOffBusIsLost) {
    AddRig();
    watch.Check(true);
    QFile::remove(sysfs.root.file(QStringLiteral("bus/pci/devices/0000:02:00.0/config")));
    QString error;
    EXPECT_EQ(watch.GetGraphicsCardNum(&error), std::nullopt);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open ")) &&
                error.endsWith(QStringLiteral("0000:02:00.0/config: No such file or directory")))
        << error.toStdString();
    watch.Check(true);
    EXPECT_EQ(state.State, StateNormal);
    EXPECT_EQ(state.CardCount, 3);

    offBusIsLost = false;
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(3));
}

// The count reads a class file again only when it is not the same file as before: a class
// written anew, a device that left and came back at the same address as another card.
TEST_F(VideoWatchFixture, AChangedOrReplacedDeviceIsJudgedAnew) {
    // Later change times than the last read's, on any file system's clock.
    const auto later = [] { QThread::msleep(20); };
    AddRig();
    ASSERT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(3));
    later();
    sysfs.root.write(QStringLiteral("bus/pci/devices/0000:01:00.0/class"), "0x020000\n");
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(2));
    sysfs.RemoveDevice(0x04);
    later();
    sysfs.AddDevice(0x04, 0x030000, 0x10de, 0x1b80);
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(3));
    sysfs.RemoveDevice(0x04);
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(2));
    QFile::remove(sysfs.root.file(QStringLiteral("bus/pci/devices/0000:02:00.0/class")));
    QString error;
    EXPECT_EQ(watch.GetGraphicsCardNum(&error), std::nullopt);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open "))) << error.toStdString();
}

// The devices folder stays open between counts. One removed and made again under its name between
// two counts is read anew, not taken for a bus with no cards.
TEST_F(VideoWatchFixture, ADevicesFolderMadeAgainIsReadAnew) {
    AddRig();
    ASSERT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(3));
    sysfs.RemoveBus();
    sysfs.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
    sysfs.AddDevice(0x05, 0x030000, 0x1002, 0x67df);
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(2));
    sysfs.AddDevice(0x06, 0x030000, 0x1002, 0x67df);
    EXPECT_EQ(watch.GetGraphicsCardNum(), std::optional<std::uint8_t>(3)) << "a card added later";
}

// The count each second reads the class files itself; libpci still lists the names. On every tree
// both must see the same controllers, and a tree libpci cannot read must fail the count too.
enum class Damage { None, ClassIsFolder, ClassMissing, ClassGarbage, StrayEntry };

struct CountCase {
    const char* name;
    std::vector<std::pair<int, unsigned>> devices; // slot, class code
    std::vector<int> removed;
    Damage damage; // done to slot 1, or a stray entry beside the devices
    std::optional<int> count;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

struct VideoCountTable : VideoWatchFixture, ::testing::WithParamInterface<CountCase> {};

TEST_P(VideoCountTable, CountMatchesTheLibpciListing) {
    const CountCase& c = GetParam();
    for (const auto& [slot, classCode] : c.devices)
        sysfs.AddDevice(slot, classCode, 0x10de, 0x1b80);
    for (int slot : c.removed)
        sysfs.RemoveDevice(slot);
    const QString class1 = sysfs.root.file(QStringLiteral("bus/pci/devices/0000:01:00.0/class"));
    switch (c.damage) {
    case Damage::None:
        break;
    case Damage::ClassIsFolder: // opens, but no read works, not even as root
        QFile::remove(class1);
        QDir().mkpath(class1);
        break;
    case Damage::ClassMissing:
        QFile::remove(class1);
        break;
    case Damage::ClassGarbage:
        sysfs.root.write(QStringLiteral("bus/pci/devices/0000:01:00.0/class"), "display\n");
        break;
    case Damage::StrayEntry:
        QDir().mkpath(sysfs.root.file(QStringLiteral("bus/pci/devices/stray")));
        break;
    }

    QString error;
    const std::optional<std::uint8_t> counted = watch.GetGraphicsCardNum(&error);
    QString listError;
    const std::optional<std::vector<platform::VideoCard>> listed = controllers.List(&listError);
    if (c.count) {
        ASSERT_EQ(counted, std::optional<std::uint8_t>(*c.count)) << error.toStdString();
        ASSERT_TRUE(listed) << listError.toStdString();
        EXPECT_EQ(listed->size(), *c.count);
    } else {
        EXPECT_EQ(counted, std::nullopt);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(listed) << "libpci read a tree the count could not";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, VideoCountTable,
    ::testing::Values(
        CountCase{"NoDevices", {}, {}, Damage::None, 0},
        CountCase{"NoVideoAmongOthers",
                  {{1, 0x060000}, {2, 0x020000}, {3, 0x040300}},
                  {},
                  Damage::None,
                  0},
        CountCase{"OneCard", {{1, 0x030000}}, {}, Damage::None, 1},
        CountCase{"EveryDisplaySubclassCounts",
                  {{1, 0x030000}, {2, 0x030200}, {3, 0x030100}, {4, 0x038000}, {5, 0x060400}},
                  {},
                  Damage::None,
                  4},
        CountCase{"ClassBytesOfDisplayElsewhereDoNot",
                  {{1, 0x000300}, {2, 0x000003}, {3, 0x130000}, {4, 0x0c0330}},
                  {},
                  Damage::None,
                  0},
        CountCase{"RigOfEight",
                  {{0x01, 0x030000},
                   {0x02, 0x060400},
                   {0x03, 0x030000},
                   {0x04, 0x060400},
                   {0x05, 0x030000},
                   {0x06, 0x060400},
                   {0x07, 0x030000},
                   {0x08, 0x030200},
                   {0x09, 0x030000},
                   {0x0a, 0x030000},
                   {0x0b, 0x030000},
                   {0x0c, 0x020000}},
                  {},
                  Damage::None,
                  8},
        CountCase{
            "CardRemoved", {{1, 0x030000}, {2, 0x030000}, {3, 0x030200}}, {2}, Damage::None, 2},
        CountCase{"UnparsableClassIsNoVideo",
                  {{1, 0x030000}, {2, 0x030000}},
                  {},
                  Damage::ClassGarbage,
                  1},
        CountCase{"UnreadableClassFails",
                  {{1, 0x030000}, {2, 0x030000}},
                  {},
                  Damage::ClassIsFolder,
                  std::nullopt},
        CountCase{"MissingClassFails", {{1, 0x030000}}, {}, Damage::ClassMissing, std::nullopt},
        CountCase{
            "EntryThatIsNoAddressFails", {{1, 0x030000}}, {}, Damage::StrayEntry, std::nullopt}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

} // namespace
