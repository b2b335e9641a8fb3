#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "link/SerialPort.h"
#include "support/FakePciTree.h"
#include "support/LinkedClient.h"
#include "support/ProcTree.h"
#include "support/PtyBoard.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "support/WritesDone.h"
#include "support/X11TestSupport.h"
#include "ui/FrmSerial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const char kGtx1080[] = "NVIDIA Corporation GP104 [GeForce GTX 1080]";

// The supervision inside the program: the tick on Timer2, the checks' buttons, the video watch in
// the refresh and the reset reaching a board on a pseudo-terminal.
struct SupervisionWiring : ::testing::Test {
    TempHome home;
    FakePciTree pci;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    ProcTree proc;
    std::unique_ptr<ClientApp> app;
    std::unique_ptr<FrmSerial> window;
    int ended = 0;

    void SetUp() override {
        pci.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
        pci.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
        Make();
    }
    // The program anew, with the /proc of `procfsRoot` (empty: the real one).
    void Make(const QString& procfsRoot = {}) {
        window.reset();
        Environment env;
        env.home = home.path();
        env.serialPorts = board.linkPath();
        env.sysfsRoot = pci.path();
        env.devfsRoot = home.file(QStringLiteral("dev"));
        env.procfsRoot = procfsRoot;
        ClientServices services = LinuxClientServices(env);
        services.endProgram = [this] { ++ended; };
        app = std::make_unique<ClientApp>(env, std::move(services));
        window = std::make_unique<FrmSerial>(*app);
    }

    QString log() const {
        return window->findChild<QPlainTextEdit*>(QStringLiteral("Text_log"))->toPlainText();
    }
    void click(const char* button) {
        window->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

    void StartLinked() { ::StartLinked(*app, board); }
};

TEST_F(SupervisionWiring, LostVideoCardResetsTheBoardOnEveryTick) {
    app->settings().setCheckVideoCard(1);
    StartLinked();
    EXPECT_EQ(app->state().CardCount, 2) << "start-up takes the first count";

    app->SupervisionSecond();
    EXPECT_EQ(board.drain(), QByteArray());
    pci.RemoveDevice(0x02);
    app->SupervisionSecond();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0xFF)));
    app->SupervisionSecond();
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0xFF)));
    EXPECT_EQ(app->state().RunSeconds, 3);
    EXPECT_TRUE(log().endsWith(
        QStringLiteral("显卡异常,系统即将重启！\n0000:02:00.0 Advanced Micro Devices") +
        QStringLiteral(", Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/") +
        QStringLiteral("580X/590]\n系统重启...\n系统重启...\n")))
        << log().toStdString();
}

TEST_F(SupervisionWiring, ScheduledRestartLogsResetsAndEndsTheProgram) {
    StartLinked();
    app->state().TimedRestartDays = 1;
    app->state().RunSeconds = 86398;
    app->SupervisionSecond();
    EXPECT_EQ(ended, 0);
    app->SupervisionSecond();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(board.receive(1), QByteArray(1, char(0xFF)));
    EXPECT_TRUE(log().endsWith(QStringLiteral("系统定时自动重启!\n系统重启...\n")))
        << log().toStdString();
}

TEST_F(SupervisionWiring, HostTestButtonLogsThePassAndFailedPressesResetNothing) {
    StartLinked();
    app->settings().setTextHttpName(QStringLiteral("localhost"));
    click("Command_test_link");
    ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("链接:localhost正常!")); }));

    app->settings().setTextHttpName(QStringLiteral("brindlecove-test.invalid"));
    const QString failed = QStringLiteral("链接:brindlecove-test.invalid无法访问!系统将稍后重启");
    for (int press = 1; press <= 3; ++press) {
        click("Command_test_link");
        ASSERT_TRUE(WaitUntil([&] { return log().count(failed) == press; })) << press;
    }
    EXPECT_EQ(app->state().LinkFailCount, 0);
    EXPECT_EQ(app->state().State, StateNormal);
    EXPECT_FALSE(log().contains(QStringLiteral("系统重启..."))) << log().toStdString();
    EXPECT_FALSE(board.drain().contains(char(0xFF))) << "a Test button reset the PC";
}

TEST_F(SupervisionWiring, AppTestButtonFailureSetsTheStateWithoutAReset) {
    StartLinked();
    app->settings().setTextAppname(QStringLiteral("No such window here"));
    click("Command_test_app");
    ASSERT_TRUE(WaitUntil([&] { return app->state().State == StateAppStopped; }));
    EXPECT_TRUE(log().contains(
        QStringLiteral("正在监控程序：No such window here,该程序已停止运行!稍后将重启系统!")))
        << log().toStdString();
    EXPECT_EQ(board.receive(1, 300), QByteArray());
}

// The application check asks the /proc the program was given (--procfs) whether the window's
// process runs, not the real one: there the running helper may show as stopped.
TEST_F(SupervisionWiring, AppCheckJudgesTheWindowsProcessInTheProcRootGiven) {
    if (TestDisplay().isEmpty())
        GTEST_SKIP() << "BRINDLECOVE_TEST_DISPLAY is not set (scripts/test starts one)";
    const QString title = UniqueTitle("Miner");
    TestWindow miner(title, {QStringLiteral("--no-ping")});
    ASSERT_NE(miner.id(), 0u);
    // The program reaches the display the way the real one does: through DISPLAY.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", TestDisplay());
    Make(proc.root());
    display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
    StartLinked();
    app->settings().setTextAppname(title);

    for (const char state : {'S', 'T'}) {
        SCOPED_TRACE(::testing::Message() << "state " << state);
        proc.Process(miner.pid(), state);
        const qsizetype before = log().size();
        click("Command_test_app");
        ASSERT_TRUE(WaitUntil([&] { return log().size() > before; }));
        EXPECT_EQ(app->state().State == StateAppStopped, state == 'T') << log().toStdString();
    }
}

TEST_F(SupervisionWiring, FailingAppTestButtonLeavesALostCardResettingEveryTick) {
    app->settings().setCheckVideoCard(1);
    StartLinked();
    pci.RemoveDevice(0x02);
    app->SupervisionSecond();
    ASSERT_EQ(board.receive(1), QByteArray(1, char(0xFF)));
    ASSERT_EQ(app->state().State, StateCardLost);

    app->settings().setTextAppname(QStringLiteral("No such window here"));
    click("Command_test_app");
    ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("该程序已停止运行")); }));
    EXPECT_EQ(app->state().State, StateCardLost);
    for (int tick = 0; tick < 3; ++tick) {
        app->SupervisionSecond();
        EXPECT_EQ(board.receive(1), QByteArray(1, char(0xFF))) << "tick " << tick;
    }
}

TEST_F(SupervisionWiring, VideoCardListButtonReplacesTheLogBox) {
    app->StartUp();
    click("Command_video_card_list");
    EXPECT_TRUE(log().startsWith(QStringLiteral("1.") + QString::fromUtf8(kGtx1080) +
                                 QStringLiteral(" 0000:01:00.0\n2.Advanced Micro Devices")))
        << log().toStdString();
}

// A title longer than a line edit takes by default (32767 characters) is captured, saved and
// looked for whole; cut, it would name no window and the check would reset every minute.
class LongTitle : public SupervisionWiring, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongTitle, IsCapturedSavedAndMatchedWhole) {
    if (TestDisplay().isEmpty())
        GTEST_SKIP() << "BRINDLECOVE_TEST_DISPLAY is not set (scripts/test starts one)";
    const QString title = UniqueTitle("Miner") + QString(40000, QLatin1Char('x'));
    QStringList flags;
    if (*GetParam() != 0)
        flags << QString::fromLatin1(GetParam());
    TestWindow miner(title, flags);
    ASSERT_NE(miner.id(), 0u);
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", TestDisplay());
    Make();
    display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
    StartLinked();

    click("Command_auto_get");
    ASSERT_TRUE(miner.Activate());
    auto* appName = window->findChild<QLineEdit*>(QStringLiteral("Text_appname"));
    ASSERT_TRUE(WaitUntil([&] {
        app->CaptureTick();
        return !appName->text().isEmpty();
    }));
    EXPECT_EQ(appName->text().size(), title.size());
    EXPECT_EQ(app->state().AppName, title);
    click("Command_save");
    ASSERT_TRUE(WritesDone(*app));
    EXPECT_TRUE(home.read(QStringLiteral("config.inf")).contains(title.toUtf8()));

    // The run log file: a line that long empties the log box, as any over its limit does.
    const auto runLog = [this] {
        return QString::fromUtf8(home.read(QStringLiteral("RunLog.txt")));
    };
    click("Command_test_app");
    ASSERT_TRUE(WaitUntil([&] { return runLog().contains(QStringLiteral("该程序")); }));
    EXPECT_TRUE(runLog().endsWith(title + QStringLiteral(",该程序正在运行!\r\n")))
        << runLog().right(200).toStdString();

    // Read back at the next start, whole.
    Make();
    app->StartUp();
    EXPECT_EQ(app->state().AppName, title);
    appName = window->findChild<QLineEdit*>(QStringLiteral("Text_appname"));
    ASSERT_NE(appName, nullptr);
    EXPECT_EQ(appName->text(), title);
}

INSTANTIATE_TEST_SUITE_P(Titles, LongTitle, ::testing::Values("", "--wm-name-only"),
                         [](const auto& info) {
                             return std::string(*info.param == 0 ? "netWmName" : "wmNameOnly");
                         });

TEST_F(SupervisionWiring, AutoGetRunsTheCaptureUntilSave) {
    app->StartUp();
    click("Command_auto_get");
    EXPECT_TRUE(app->captureTimer().isActive());
    EXPECT_TRUE(app->settings().autoGetGreen());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Label2"))->text(),
              QStringLiteral("将鼠标点击一下被监控的程序即可自动获取程序窗口名称"));
    app->settings().setTextAppname(QStringLiteral("Miner")); // a capture enables Save
    click("Command_save");
    EXPECT_FALSE(app->captureTimer().isActive());
    EXPECT_FALSE(app->settings().autoGetGreen());
}

} // namespace
