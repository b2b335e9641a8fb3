#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "support/ConfigExamples.h"
#include "support/TempHome.h"
#include "support/WritesDone.h"
#include "ui/FrmSerial.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

const QDateTime kStartUpAt(QDate(2024, 3, 5), QTime(8, 15, 2));

struct StartUpFixture : ::testing::Test {
    TempHome home;

    std::unique_ptr<ClientApp> makeApp(const QString& folder) {
        Environment env;
        env.home = folder;
        return std::make_unique<ClientApp>(env, LinuxClientServices(env),
                                           [] { return kStartUpAt; });
    }

    template <typename W> static W* child(FrmSerial& window, const char* name) {
        auto* widget = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(StartUpFixture, FirstStartShowsTheDefaultsInChineseWithSaveDisabled) {
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    app->StartUp();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brindlecove V4.036"));
    ASSERT_TRUE(WritesDone(*app));
    EXPECT_EQ(home.read("config.inf"), kFirstStartConfig);
    EXPECT_EQ(home.read("RunLog.txt"),
              QByteArray("\r\n[2024-03-05 08:15:02] : 系统开机!\r\n"
                         "[2024-03-05 08:15:02] : 上次运行：无记录（首次运行）\r\n"));
    EXPECT_FALSE(child<QPushButton>(window, "Command_save")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(window, "Text_tmout")->text(), QStringLiteral("180"));
    EXPECT_EQ(child<QScrollBar>(window, "HScroll_tmout")->value(), 18);
    EXPECT_EQ(child<QLineEdit>(window, "Text_timed_rst")->text(), QStringLiteral("7"));
    EXPECT_EQ(child<QScrollBar>(window, "HScroll_timed_rst")->value(), 7);
    EXPECT_EQ(child<QPlainTextEdit>(window, "Text_log")->toPlainText(),
              QStringLiteral("系统开机!\n上次运行：无记录（首次运行）\n"));
    EXPECT_EQ(child<QLabel>(window, "Label_last_boot")->text(),
              QStringLiteral("最后开机时间：2024-03-05 08:15:02"));
    // The days the window and the new file show are armed from this run on.
    EXPECT_EQ(child<QLabel>(window, "Label_Totalruntime")->text(),
              QStringLiteral("累计运行时间：0小时0分0秒\n定时重启时间：7天, 剩余:168小时0分0秒"));
    EXPECT_EQ(child<QLabel>(window, "Label_Minimize")->text(), QStringLiteral("开机最小化"));
    EXPECT_EQ(child<QGroupBox>(window, "Frame_config")->title(), QStringLiteral("参数配置"));
    EXPECT_EQ(child<QPushButton>(window, "Command1")->text(), QStringLiteral("立刻重启"));
    EXPECT_EQ(child<QPushButton>(window, "Command4")->text(), QStringLiteral("Clear"));
    EXPECT_EQ(child<QPushButton>(window, "Command_test_app")->text(), QStringLiteral("Test"));
    EXPECT_EQ(child<QLineEdit>(window, "Text_HttpName")->toolTip(),
              QStringLiteral("被监控的链接域名，不填表示不监控 , 如www.example.com"));
    EXPECT_TRUE(app->searchTimer().isActive());
    EXPECT_FALSE(app->supervisionTimer().isActive());
    EXPECT_EQ(app->state().Language, 1);
}

TEST_F(StartUpFixture, StoredSettingsReachTheWidgetsAndEditsReachTheState) {
    home.write("config.inf", "timeout=300;\r\nTimedRestartDays=2;\r\nHttpName=pool.example.org;\r\n"
                             "AppName=Miner;\r\nVideoCardMonitor=1;\r\nCheck_Minimize=1;");
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    app->StartUp();

    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(child<QCheckBox>(window, "Check_video_card")->isChecked());
    EXPECT_EQ(child<QLineEdit>(window, "Text_appname")->text(), QStringLiteral("Miner"));
    EXPECT_EQ(child<QLabel>(window, "Label_Totalruntime")->text(),
              QStringLiteral("累计运行时间：0小时0分0秒\n定时重启时间：2天, 剩余:48小时0分0秒"));
    EXPECT_FALSE(child<QPushButton>(window, "Command_save")->isEnabled());

    child<QScrollBar>(window, "HScroll_tmout")->setValue(40);
    EXPECT_EQ(app->state().TimeoutUnits, 40);
    EXPECT_EQ(child<QLineEdit>(window, "Text_tmout")->text(), QStringLiteral("400"));
    child<QLineEdit>(window, "Text_HttpName")->setText(QString());
    EXPECT_TRUE(app->state().HttpName.isEmpty());
    auto* save = child<QPushButton>(window, "Command_save");
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(WritesDone(*app));
    EXPECT_TRUE(home.read("config.inf").startsWith("timeout=400;"));
}

TEST_F(StartUpFixture, AMisspeltTimeoutKeepsTheOtherSettingsAndTheOldFileBesideTheNewOne) {
    const QByteArray old = "Timeout=185;\r\nTimedRestartDays=2;\r\nHttpName=pool.example.org;\r\n"
                           "AppName=Miner, main;\r\nVideoCardMonitor=1;\r\nCheck_Minimize=0;";
    home.write("config.inf", old);
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    app->StartUp();

    EXPECT_EQ(child<QLineEdit>(window, "Text_tmout")->text(), QStringLiteral("180"));
    EXPECT_EQ(child<QLineEdit>(window, "Text_appname")->text(), QStringLiteral("Miner, main"));
    EXPECT_TRUE(child<QCheckBox>(window, "Check_video_card")->isChecked());
    ASSERT_TRUE(WritesDone(*app));
    EXPECT_EQ(home.read("config.inf.bak"), old);
    const QByteArray saved = home.read("config.inf");
    EXPECT_TRUE(saved.contains("TimedRestartDays=2;")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("HttpName=pool.example.org;")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("AppName=Miner, main;")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("VideoCardMonitor=1;")) << saved.toStdString();
    // The run starts with its start line after the empty one; the line that says where the old
    // file went follows it.
    const QByteArray runLog = home.read("RunLog.txt");
    EXPECT_EQ(runLog.count("config.inf.bak"), 1);
    const QList<QByteArray> lines = runLog.split('\n');
    ASSERT_GE(lines.size(), 4) << runLog.toStdString();
    EXPECT_EQ(lines[0], "\r");
    EXPECT_EQ(lines[1], "[2024-03-05 08:15:02] : 系统开机!\r");
    EXPECT_GT(runLog.indexOf("config.inf.bak"), runLog.indexOf("系统开机!"));
    EXPECT_EQ(runLog.count("\r\n\r\n"), 0) << "one empty line, at the start only";
    EXPECT_FALSE(child<QPushButton>(window, "Command_save")->isEnabled());
}

TEST_F(StartUpFixture, AFolderThatCannotBeWrittenIsSaidOnceInTheLogBoxAndStartUpGoesOn) {
    auto app = makeApp(home.file("missing"));
    FrmSerial window(*app);
    app->StartUp();
    // What the writes' thread met is said at the next tick.
    ASSERT_TRUE(WritesDone(*app));
    app->runLog().Poll();

    const QString log = child<QPlainTextEdit>(window, "Text_log")->toPlainText();
    EXPECT_EQ(log.count(QStringLiteral("无法保存设置文件")), 1);
    EXPECT_EQ(log.count(QStringLiteral("无法写入运行日志")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("系统开机!")));
    EXPECT_EQ(app->state().TimeoutUnits, 18);
    // The defaults were not saved: Save is there to try again.
    EXPECT_TRUE(child<QPushButton>(window, "Command_save")->isEnabled());
}

TEST_F(StartUpFixture, WindowHasTheFixedClientAreaAndControlPlaces) {
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    app->StartUp();
    EXPECT_EQ(window.size(), QSize(411, 529));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(child<QPlainTextEdit>(window, "Text_log")->geometry(), QRect(8, 288, 393, 113));
    EXPECT_EQ(window.webBrowserPlace()->geometry(), QRect(8, 408, 392, 110));
    // Inside the frame, measured from its corner.
    EXPECT_EQ(child<QPushButton>(window, "Command_save")->geometry(), QRect(304, 136, 81, 25));
    EXPECT_EQ(child<QPushButton>(window, "Command_save")->parentWidget()->objectName(),
              QStringLiteral("Frame_config"));
}

TEST_F(StartUpFixture, ClearEmptiesTheBoxOnly) {
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    app->StartUp();
    child<QPushButton>(window, "Command4")->click();
    EXPECT_TRUE(child<QPlainTextEdit>(window, "Text_log")->toPlainText().isEmpty());
    app->runLog().WriteLog(QStringLiteral("next"));
    EXPECT_EQ(child<QPlainTextEdit>(window, "Text_log")->toPlainText(), QStringLiteral("next\n"));
    ASSERT_TRUE(WritesDone(*app));
    EXPECT_TRUE(home.read("RunLog.txt").contains("系统开机!"));
}

TEST_F(StartUpFixture, ALanguageChangeReachesEveryRowButTheStartUpOne) {
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    app->StartUp();
    for (const LanguageRow& row : LanguageTable::Rows())
        EXPECT_NE(window.findChild<QWidget*>(QString::fromLatin1(row.control)), nullptr)
            << row.control;

    app->state().Language = 0;
    app->state().RunSeconds = 3725;
    app->RefreshStatus();
    EXPECT_EQ(child<QPushButton>(window, "Command_save")->text(), QStringLiteral("Save Config"));
    EXPECT_EQ(child<QGroupBox>(window, "Frame_config")->title(), QStringLiteral("Config"));
    EXPECT_EQ(child<QLineEdit>(window, "Text_HttpName")->toolTip(),
              QStringLiteral("No fill means no monitoring , for example:www.example.com"));
    EXPECT_EQ(child<QLabel>(window, "Label_Totalruntime")->text().toStdString(),
              "Total Running Time: 1 H 2 M 5 S\nScheduled Restart : 7 days,  Remaining Time: 166 H "
              "57 M 55 S");
    // Set once by start-up, in the language of that moment.
    EXPECT_EQ(child<QLabel>(window, "Label_Minimize")->text(), QStringLiteral("开机最小化"));
    EXPECT_EQ(child<QLabel>(window, "Label_last_boot")->text(),
              QStringLiteral("最后开机时间：2024-03-05 08:15:02"));
}

// The settings frame's labels each name the box to their right, which starts 176 px in: each shows
// whole, on one line, before it. The window's 9 point font is drawn larger on a desktop of more
// dots per inch: 120 dpi draws it as 11.25 point does at 96.
class FrameLabels : public StartUpFixture, public ::testing::WithParamInterface<double> {};

TEST_P(FrameLabels, EachShowsWholeBeforeItsBoxInEitherLanguage) {
    auto app = makeApp(home.path());
    FrmSerial window(*app);
    QFont font = window.font();
    font.setPointSizeF(GetParam());
    window.setFont(font);
    app->StartUp();
    auto* frame = child<QGroupBox>(window, "Frame_config");
    const QList<QLabel*> labels = frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 6);
    const int boxes = child<QLineEdit>(window, "Text_appname")->x();
    for (const std::uint8_t language : {0, 1, 0, 1}) {
        app->state().Language = language;
        app->RefreshStatus();
        for (const QLabel* label : labels) {
            SCOPED_TRACE(label->objectName().toStdString() + " in language " +
                         std::to_string(language) + ": " + label->text().toStdString());
            EXPECT_LT(label->geometry().right(), boxes);
            EXPECT_GE(label->width(), label->sizeHint().width()) << "cut short";
            EXPECT_LT(label->height(), 2 * QFontMetrics(frame->font()).height())
                << "a second line runs into the next row";
        }
    }
    EXPECT_EQ(child<QLabel>(window, "Label_Appname")->text(), QStringLiteral("监控指定程序:"));
    EXPECT_EQ(child<QLabel>(window, "Label_Appname")->y(), 96) << "back on its row in Chinese";
}

INSTANTIATE_TEST_SUITE_P(Fonts, FrameLabels, ::testing::Values(9.0, 11.25), [](const auto& info) {
    return info.param == 9.0 ? std::string("at96Dpi") : std::string("at120Dpi");
});

} // namespace
