#include "support/LinkHarness.h"
#include "support/PtyBoard.h"

#include <QDir>
#include <QFile>

#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace {

const QString kLinkedOnCom3 = QStringLiteral("看门狗已连接，端口3 , Ver: 3.0105");
const QString kSearching = QStringLiteral("正在查找看门狗...");

// COM0 to COM2 name devices that do not exist; COM3 is the board's pseudo-terminal.
class SerialLinkTest : public ::testing::Test {
protected:
    SerialLinkTest()
        : scratch(), board(scratch.file(QStringLiteral("ttyBOARD"))),
          harness({scratch.file("ttyNONE0"), scratch.file("ttyNONE1"), scratch.file("ttyNONE2"),
                   board.linkPath()}) {}

    // Search ticks, the board answering every probe on its port, until linked (or maxTicks).
    int searchUntilLinked(int maxTicks = 80) {
        for (int tick = 1; tick <= maxTicks; ++tick) {
            harness.link->Timer1Tick();
            if (harness.link->Linked())
                return tick;
            if (board.plugged() && harness.serial->PortHandle() == board.linkPath()) {
                EXPECT_TRUE(board.answerProbe(0x01, 0x05));
            }
        }
        return -1;
    }

    TempHome scratch;
    PtyBoard board;
    LinkHarness harness;
};

// What the link does reaches listeners as events: the board it found, each feed with its time,
// and the feed that failed before the link was lost.
TEST_F(SerialLinkTest, TheLinkSaysWhatHappenedAsEvents) {
    std::vector<event::Event> heard;
    const auto listening =
        harness.log->events().Subscribe([&heard](const event::Event& e) { heard.push_back(e); });
    ASSERT_TRUE(board.plug());
    const auto before = std::chrono::steady_clock::now();
    ASSERT_GT(searchUntilLinked(), 0);
    const auto linked = std::chrono::steady_clock::now();

    ASSERT_EQ(heard.size(), 2u);
    const auto* fed = std::get_if<event::FeedSent>(&heard[0]);
    ASSERT_NE(fed, nullptr) << "the first feed goes out before the link is said";
    EXPECT_GE(fed->at, before);
    EXPECT_LE(fed->at, linked);
    const auto* found = std::get_if<event::LinkFound>(&heard[1]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->board.transport, event::BoardInfo::Transport::Serial);
    EXPECT_EQ(found->board.port, board.linkPath());
    EXPECT_EQ(found->board.version, QStringLiteral("3.0105"));
    EXPECT_EQ(found->board.portNumber, 3);
    EXPECT_TRUE(found->firstThisRun);

    heard.clear();
    board.unplug();
    harness.link->TMRCommTick();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<event::FeedFailed>(heard[0]));
    const auto* lost = std::get_if<event::LinkLost>(&heard[1]);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->board.port, board.linkPath());
}

// The feed's own thread says nothing itself: the run log and its listeners belong to the owner's
// thread, which hears the thread's feeds at its tick and the loss when it is told.
TEST_F(SerialLinkTest, TheFeedThreadsFeedsAndLossAreSaidOnTheOwnersThread) {
    ASSERT_TRUE(board.plug());
    ASSERT_GT(searchUntilLinked(), 0);
    board.drain();
    std::vector<std::pair<event::Event, std::thread::id>> heard;
    const auto listening = harness.log->events().Subscribe(
        [&heard](const event::Event& e) { heard.emplace_back(e, std::this_thread::get_id()); });
    const auto fromThread = [this] {
        bool fed = false;
        std::thread feeder([&] { fed = harness.link->FeedFromThread(); });
        feeder.join();
        return fed;
    };

    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(fromThread());
    const auto after = std::chrono::steady_clock::now();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0x12)));
    EXPECT_TRUE(heard.empty()) << "said on the feed's thread";
    harness.link->SayFeeds();
    harness.link->SayFeeds();
    ASSERT_EQ(heard.size(), 1u) << "one feed is said once";
    const auto* fed = std::get_if<event::FeedSent>(&heard[0].first);
    ASSERT_NE(fed, nullptr);
    EXPECT_GE(fed->at, before);
    EXPECT_LE(fed->at, after);

    heard.clear();
    board.unplug();
    EXPECT_FALSE(fromThread());
    EXPECT_TRUE(heard.empty()) << "said on the feed's thread";
    EXPECT_EQ(harness.lost, 0) << "the owner is told on its own thread";
    harness.link->FeedLost();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<event::FeedFailed>(heard[0].first));
    const auto* lost = std::get_if<event::LinkLost>(&heard[1].first);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->board.port, board.linkPath());
    for (const auto& [e, thread] : heard)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(harness.lost, 1);
}

TEST_F(SerialLinkTest, FindsFeedsResetsLosesAndFindsTheBoardAgain) {
    ASSERT_TRUE(board.plug());

    // The first pass runs COM0 to COM3: the answer step for port 3 is tick 8.
    EXPECT_EQ(searchUntilLinked(), 8);
    EXPECT_EQ(harness.found, 1);
    EXPECT_EQ(harness.serialTransport->PortNumber(), 3);
    EXPECT_EQ(harness.link->StatusText(), kLinkedOnCom3);
    EXPECT_EQ(harness.logLines(), QStringList{kLinkedOnCom3});
    EXPECT_EQ(harness.serial->PortHandle(), board.linkPath()) << "port opened again for the feed";
    EXPECT_EQ(board.drain(), QByteArray(1, char(0x12)))
        << "the first feed goes out with the link, before any feed tick";

    for (int second = 0; second < 3; ++second) {
        harness.link->TMRCommTick();
        EXPECT_EQ(board.receive(1), QByteArray(1, char(0x12))) << "feed " << second;
    }
    harness.state.TimeoutUnits = 127; // the scroll bar moved: the next feed carries it
    harness.link->TMRCommTick();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0x7F)));

    harness.link->Command1Click();
    EXPECT_EQ(board.receive(2, 200), QByteArray(1, char(0xFF))) << "exactly one reset byte";
    EXPECT_EQ(harness.logLines(), (QStringList{kLinkedOnCom3, QStringLiteral("手动立刻重启!"),
                                               QStringLiteral("系统重启...")}));
    const QByteArray file = harness.home.read(QStringLiteral("RunLog.txt"));
    EXPECT_TRUE(file.contains(QStringLiteral("] : 系统重启...\r\n").toUtf8()));
    EXPECT_EQ(harness.lost, 0) << "the reset leaves the link as it is";

    board.unplug();
    harness.link->TMRCommTick();
    EXPECT_EQ(harness.lost, 1);
    EXPECT_FALSE(harness.link->Linked());
    EXPECT_TRUE(harness.serial->PortHandle().isEmpty()) << "the dead port is closed";
    harness.link->Timer1Tick();
    EXPECT_EQ(harness.link->StatusText(), kSearching);

    ASSERT_TRUE(board.plug());
    EXPECT_GT(searchUntilLinked(), 0);
    EXPECT_EQ(harness.found, 2);
    EXPECT_EQ(harness.link->StatusText(), kLinkedOnCom3);
    EXPECT_EQ(harness.logLines().count(kLinkedOnCom3), 1)
        << "a link found again is not logged again";
    EXPECT_EQ(board.drain(), QByteArray(1, char(0x7F))) << "fed again with the link";
    harness.link->TMRCommTick();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0x7F)));
    EXPECT_TRUE(harness.messageBoxes.isEmpty());

    harness.link->ShutDown();
    EXPECT_TRUE(harness.serial->PortHandle().isEmpty());
    EXPECT_TRUE(board.receive(1, 100).isEmpty()) << "shutdown sends nothing";
}

// The service given one port: the first tick probes it and the second feeds the board.
TEST(SerialFirstPortTest, TheFirstTickProbesTheFirstPort) {
    TempHome scratch;
    PtyBoard board(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(board.plug());
    LinkHarness harness({board.linkPath()});
    harness.link->Timer1Tick();
    ASSERT_TRUE(board.answerProbe(0x01, 0x05, 200)) << "the first tick probed nothing";
    harness.link->Timer1Tick();
    EXPECT_TRUE(harness.link->Linked());
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0x12))) << "fed with the link";
}

TEST_F(SerialLinkTest, EnglishCaptionNamesPortAndVersion) {
    harness.state.Language = 0;
    ASSERT_TRUE(board.plug());
    ASSERT_GT(searchUntilLinked(), 0);
    EXPECT_EQ(harness.link->StatusText(),
              QStringLiteral("WatchDog Linked! Port No.3 , Ver: 3.0105"));
}

// The port under test may be any device (a modem, a printer): before a link, Reset now sends
// it nothing, probe open or not, and says that no board is linked.
TEST_F(SerialLinkTest, ResetBeforeALinkSendsNothingAndSaysNoBoardIsLinked) {
    ASSERT_TRUE(board.plug());
    // Ticks 1 to 6 pass COM0 to COM2; tick 7 opens COM3 and sends the probe.
    for (int tick = 0; tick < 7; ++tick)
        harness.link->Timer1Tick();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0x80)));
    ASSERT_EQ(harness.serial->PortHandle(), board.linkPath()) << "the probe holds the port";
    harness.link->Command1Click();
    EXPECT_TRUE(board.receive(1, 200).isEmpty()) << "the reset went to the port under test";

    // The board stays silent: the answer steps read for 300 ms, then close the port again.
    for (int tick = 0; tick < 6; ++tick) {
        harness.nowMs += 50;
        harness.link->Timer1Tick();
    }
    ASSERT_TRUE(harness.serial->PortHandle().isEmpty());
    harness.link->Command1Click();
    EXPECT_TRUE(board.receive(1, 100).isEmpty()) << "no port held, nothing sent";
    EXPECT_EQ(harness.logLines().count(QStringLiteral("系统重启...")), 0)
        << "no restart is said where none goes out";
    EXPECT_EQ(harness.logLines().count(QStringLiteral("未连接看门狗，复位未发出")), 2);
}

TEST(SerialNoBoardTest, PortsCycleZeroToFifteenFromTheFirstTickWithoutMessages) {
    TempHome scratch;
    QStringList missing;
    for (int i = 0; i < 16; ++i)
        missing << scratch.file(QStringLiteral("ttyNONE%1").arg(i));
    LinkHarness harness(missing);

    QList<int> ports;
    for (int tick = 0; tick < 34; ++tick) {
        harness.link->Timer1Tick();
        if (ports.isEmpty() || ports.last() != harness.serialTransport->PortNumber())
            ports << harness.serialTransport->PortNumber();
        ASSERT_EQ(harness.link->StatusText(), QStringLiteral("正在查找看门狗..."));
    }
    EXPECT_EQ(ports, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1}));
    EXPECT_EQ(harness.found, 0);
    EXPECT_TRUE(harness.messageBoxes.isEmpty());
    EXPECT_TRUE(harness.logLines().isEmpty());
}

// Without a list the fixed table is looked up under the device root, as the hidraw tree is:
// a board at <devfs>/ttyACM0 is COM8.
TEST(SerialDeviceTableTest, FixedTableLiesUnderTheDeviceRoot) {
    LinkHarness harness({});
    ASSERT_TRUE(QDir().mkpath(harness.devfs()));
    PtyBoard board(harness.devfs() + QStringLiteral("/ttyACM0"));
    ASSERT_TRUE(board.plug());
    for (int tick = 0; tick < 80 && !harness.link->Linked(); ++tick) {
        harness.link->Timer1Tick();
        if (!harness.link->Linked() && harness.serial->PortHandle() == board.linkPath()) {
            EXPECT_TRUE(board.answerProbe(0x01, 0x05));
        }
    }
    ASSERT_TRUE(harness.link->Linked());
    EXPECT_EQ(harness.serialTransport->PortNumber(), 8);
    EXPECT_EQ(harness.link->StatusText(), QStringLiteral("看门狗已连接，端口8 , Ver: 3.0105"));
}

TEST(SerialNoBoardTest, SilentTerminalIsPassedOver) {
    TempHome scratch;
    PtyBoard silent(scratch.file(QStringLiteral("ttySILENT")));
    ASSERT_TRUE(silent.plug());
    LinkHarness harness({scratch.file("ttyNONE0"), silent.linkPath()});
    // COM0 with no device (its probe and answer steps), the probe on COM1, then 300 ms of reading
    // at 50 ms a tick.
    for (int tick = 0; tick < 9; ++tick) {
        harness.link->Timer1Tick();
        harness.nowMs += 50;
    }
    EXPECT_EQ(silent.receive(1), QByteArray(1, char(0x80))) << "probed";
    EXPECT_EQ(harness.serialTransport->PortNumber(), 2);
    EXPECT_TRUE(harness.serial->PortHandle().isEmpty());
    EXPECT_EQ(harness.found, 0);
}

TEST(SerialConfigurationTest, DeviceThatIsNoTerminalShowsOneMessageBox) {
    TempHome scratch;
    scratch.write(QStringLiteral("notatty"), QByteArray("x"));
    LinkHarness harness({scratch.file("ttyNONE0"), scratch.file("notatty")});
    for (int tick = 0; tick < 70; ++tick) // two passes over COM1
        harness.link->Timer1Tick();
    ASSERT_EQ(harness.messageBoxes.size(), 1);
    EXPECT_TRUE(harness.messageBoxes[0].startsWith(QStringLiteral("端口超时设定无效 COM1: 错误: ")))
        << harness.messageBoxes[0].toStdString();
    EXPECT_TRUE(harness.serial->PortHandle().isEmpty());
}

TEST(SerialConfigurationTest, UnusableLineSettingsShowTheDcbMessage) {
    TempHome scratch;
    PtyBoard board(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(board.plug());
    LinkHarness harness({board.linkPath()});
    EXPECT_EQ(harness.serial->OpenPort(QStringLiteral("COM0:"), QStringLiteral("9600,x,8,1")), 0);
    ASSERT_EQ(harness.messageBoxes.size(), 1);
    EXPECT_TRUE(
        harness.messageBoxes[0].startsWith(QStringLiteral("无效设备 DCB 块 9600,x,8,1 错误: ")));
    EXPECT_TRUE(harness.serial->PortHandle().isEmpty());
    EXPECT_EQ(harness.serial->OpenPort(QStringLiteral("COM0:"), QStringLiteral("9600,n,8,1")), -1);
}

// Refused without a box: the run log says once that it is held, and the search goes on.
TEST(SerialPortTest, PortHeldByAnotherHandleIsRefusedWithALineAndNoBox) {
    TempHome scratch;
    PtyBoard board(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(board.plug());
    LinkHarness first({board.linkPath()});
    LinkHarness second({board.linkPath()});
    EXPECT_EQ(first.serial->OpenPort(QStringLiteral("COM0:"), QStringLiteral("9600,n,8,1")), -1);
    EXPECT_EQ(second.serial->OpenPort(QStringLiteral("COM0:"), QStringLiteral("9600,n,8,1")), 0);
    // Tried again on the next search: not said again.
    EXPECT_EQ(second.serial->OpenPort(QStringLiteral("COM0:"), QStringLiteral("9600,n,8,1")), 0);
    EXPECT_TRUE(second.messageBoxes.isEmpty());
    ASSERT_EQ(second.logLines().size(), 1) << second.logLines().join(u'\n').toStdString();
    EXPECT_TRUE(
        second.logLines()[0].contains(QStringLiteral("被另一个程序占用 (无法查看是哪一个)")))
        << second.logLines()[0].toStdString();
    first.serial->ClosePort();
    first.serial->ClosePort(); // a second close does nothing
    EXPECT_EQ(second.serial->OpenPort(QStringLiteral("COM0:"), QStringLiteral("9600,n,8,1")), -1);
    EXPECT_FALSE(first.serial->WritePort(1)) << "no port held";
    EXPECT_EQ(first.serial->ReadPort(255), 0);
}

} // namespace
