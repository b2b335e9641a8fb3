#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "link/SerialPort.h"
#include "support/HidBoard.h"
#include "support/LinkedClient.h"
#include "support/PtyBoard.h"
#include "support/TempHome.h"
#include "ui/FrmSerial.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// How many descriptors of this process hold `path` open.
int OpenCount(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        count += fd.symLinkTarget() == target ? 1 : 0;
    return count;
}

// The link inside the program: its timers, the status line, the Reset now button, shutdown.
struct LinkWiringFixture : ::testing::Test {
    TempHome home;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};

    std::unique_ptr<ClientApp> makeApp() {
        Environment env;
        env.home = home.path();
        env.serialPorts = board.linkPath();
        env.sysfsRoot = home.file(QStringLiteral("sys"));
        env.devfsRoot = home.file(QStringLiteral("dev"));
        return std::make_unique<ClientApp>(env, LinuxClientServices(env));
    }

    static QString label2(FrmSerial& window) {
        return window.findChild<QLabel*>(QStringLiteral("Label2"))->text();
    }

    static QMessageBox* shownBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }
};

// The time of the last feed the board took is known to the program, and only that.
TEST_F(LinkWiringFixture, TheLastFeedIsTheLastTheBoardTook) {
    auto app = makeApp();
    EXPECT_FALSE(app->lastFeed()) << "no feed before the link";
    const auto before = std::chrono::steady_clock::now();
    StartLinked(*app, board);
    const auto linked = std::chrono::steady_clock::now();
    ASSERT_TRUE(app->lastFeed());
    EXPECT_GE(*app->lastFeed(), before);
    EXPECT_LE(*app->lastFeed(), linked) << "the feed that went out with the link";

    app->FeedNow();
    const auto fed = *app->lastFeed();
    EXPECT_GE(fed, linked);
    board.unplug();
    app->FeedNow();
    EXPECT_EQ(*app->lastFeed(), fed) << "a feed the board did not take is none";
}

TEST_F(LinkWiringFixture, SerialBoardSwitchesTheTimersAndTakesTheResetButton) {
    ASSERT_TRUE(board.plug());
    auto app = makeApp();
    FrmSerial window(*app);
    app->StartUp();
    ASSERT_TRUE(app->searchTimer().isActive());

    for (int tick = 0; tick < 40 && !app->feeding(); ++tick) {
        app->SearchTick();
        if (!app->feeding() && app->parts().link.serialPort->PortHandle() == board.linkPath()) {
            ASSERT_TRUE(board.answerProbe(0x01, 0x05));
        }
    }
    EXPECT_FALSE(app->searchTimer().isActive());
    EXPECT_TRUE(app->feeding());
    EXPECT_TRUE(app->supervisionTimer().isActive());
    EXPECT_EQ(label2(window), QStringLiteral("看门狗已连接，端口0 , Ver: 3.0105"));
    EXPECT_EQ(board.drain(), QByteArray(1, char(0x12))) << "fed with the link";

    app->FeedNow();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0x12))) << "the default time-out, 180 s";

    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(board.receive(2, 200), QByteArray(1, char(0xFF)));
    EXPECT_TRUE(window.findChild<QPlainTextEdit*>(QStringLiteral("Text_log"))
                    ->toPlainText()
                    .endsWith(QStringLiteral("手动立刻重启!\n系统重启...\n")));

    board.unplug();
    app->FeedNow();
    EXPECT_TRUE(app->searchTimer().isActive());
    EXPECT_FALSE(app->feeding());
    EXPECT_TRUE(app->supervisionTimer().isActive()) << "supervision goes on while the search runs";
    app->SearchTick();
    EXPECT_EQ(label2(window), QStringLiteral("正在查找看门狗..."));

    app->ShutDown();
    EXPECT_TRUE(app->parts().link.serialPort->PortHandle().isEmpty());
}

TEST_F(LinkWiringFixture, HidBoardUnderTheGivenRootsIsFoundOnTheFirstTick) {
    auto app = makeApp();
    HidBoard hid(home.file(QStringLiteral("sys")), home.file(QStringLiteral("dev")), 0);
    ASSERT_TRUE(hid.plug());
    const int boardEnds = OpenCount(hid.devicePath()); // the board's own reader and writer
    FrmSerial window(*app);
    app->StartUp();
    app->SearchTick();
    EXPECT_EQ(label2(window), QStringLiteral("看门狗已连接！"));
    EXPECT_TRUE(app->feeding());
    EXPECT_EQ(hid.receive(9), QByteArray("\x00\x12\x00\x00\x00\x00\x00\x00\x00", 9))
        << "fed with the link";
    app->FeedNow();
    EXPECT_EQ(hid.receive(9), QByteArray("\x00\x12\x00\x00\x00\x00\x00\x00\x00", 9));
    ASSERT_EQ(OpenCount(hid.devicePath()), boardEnds + 1);
    app->ShutDown();
    EXPECT_EQ(OpenCount(hid.devicePath()), boardEnds) << "the client's handle is closed";
}

TEST_F(LinkWiringFixture, BoardOnCom3LinksWhileTheBoxOfANonTerminalCom1IsOpen) {
    home.write(QStringLiteral("notatty"), QByteArray("x"));
    ASSERT_TRUE(board.plug());
    Environment env;
    env.home = home.path();
    env.serialPorts = QStringList{home.file("ttyNONE0"), home.file("notatty"),
                                  home.file("ttyNONE2"), board.linkPath()}
                          .join(QLatin1Char(','));
    env.sysfsRoot = home.file(QStringLiteral("sys"));
    env.devfsRoot = home.file(QStringLiteral("dev"));
    ClientApp app(env, LinuxClientServices(env));
    FrmSerial window(app);
    window.show();
    app.StartUp();

    // A box that held the event loop would never let the board link: closed here after a while,
    // it shows up as a link that came only after the box.
    QTimer unblock;
    QObject::connect(&unblock, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    unblock.start(8000);

    bool boxUpAtLink = false;
    QElapsedTimer clock;
    clock.start();
    while (!app.feeding() && clock.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        board.answerArrivedProbe(0x01, 0x05);
        boxUpAtLink = shownBox() != nullptr;
    }
    ASSERT_TRUE(app.feeding());
    EXPECT_EQ(label2(window), QStringLiteral("看门狗已连接，端口3 , Ver: 3.0105"));
    ASSERT_TRUE(boxUpAtLink) << "linked only once the box was gone";
    EXPECT_TRUE(shownBox()->text().startsWith(QStringLiteral("端口超时设定无效 COM1: 错误: ")))
        << shownBox()->text().toStdString();
    app.ShutDown();
}

} // namespace
