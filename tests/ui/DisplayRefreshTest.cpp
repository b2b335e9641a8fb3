#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "support/TempHome.h"
#include "ui/FrmSerial.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMap>

#include <gtest/gtest.h>

namespace {

const QDateTime kStart(QDate(2024, 3, 5), QTime(8, 15, 2));

// The window as the refresh reaches it: every call counted.
class CountingView final : public ClientView {
public:
    LogBox& logBox() override { return box_; }
    void moveToTopLeft() override {}
    void setWindowCaption(const QString&) override {}
    void minimize() override {}
    void setStatusText(const QString&) override {}
    void setLastBootText(const QString&) override { ++lastBootTexts; }
    void setTotalRunTimeText(const QString& text) override {
        ++runTimeTexts;
        runTime = text;
    }
    void setLanguageText(const LanguageRow& row, const QString& text) override {
        ++languageTexts;
        captions[QString::fromLatin1(row.control) + QLatin1Char('/') +
                 QString::number(static_cast<int>(row.property))] = text;
    }
    void showMessage(const QString&, const QString&) override {}
    bool showsTimeLabels() const override { return shown; }

    void Reset() { lastBootTexts = runTimeTexts = languageTexts = 0; }

    int lastBootTexts = 0;
    int runTimeTexts = 0;
    int languageTexts = 0;
    QString runTime;
    QMap<QString, QString> captions;
    bool shown = true;

private:
    MemoryLogBox box_;
};

struct DisplayRefresh : ::testing::Test {
    TempHome home;
    std::unique_ptr<ClientApp> app;

    void SetUp() override {
        // No scheduled restart: the running time is one line.
        home.write("config.inf", "timeout=180;TimedRestartDays=0;");
        Environment env;
        env.home = home.path();
        app = std::make_unique<ClientApp>(env, LinuxClientServices(env), [] { return kStart; });
    }

    static int RefreshedRows() {
        int rows = 0;
        for (const LanguageRow& row : LanguageTable::Rows())
            rows += LanguageTable::SetByStartUpOnly(row) ? 0 : 1;
        return rows;
    }
};

TEST_F(DisplayRefresh, ASecondWithNothingChangedSetsNoCaption) {
    CountingView view;
    app->setView(view);
    app->StartUp();
    ASSERT_EQ(view.runTimeTexts, 1);
    ASSERT_EQ(view.lastBootTexts, 1);
    view.Reset();
    for (int second = 0; second < 3; ++second)
        app->RefreshStatus();
    EXPECT_EQ(view.languageTexts, 0);
    EXPECT_EQ(view.runTimeTexts, 0);
    EXPECT_EQ(view.lastBootTexts, 0);
}

TEST_F(DisplayRefresh, ANewRunningTimeSetsThatLabelOnly) {
    CountingView view;
    app->setView(view);
    app->StartUp();
    view.Reset();
    app->state().RunSeconds = 61;
    app->RefreshStatus();
    EXPECT_EQ(view.runTimeTexts, 1);
    EXPECT_EQ(view.runTime, QStringLiteral("累计运行时间：0小时1分1秒"));
    EXPECT_EQ(view.languageTexts, 0);
    EXPECT_EQ(view.lastBootTexts, 0);
}

// Seconds without a face show nothing anywhere: the face that registers afterwards gets the
// refreshed rows and both time labels at its first second, as if nothing had been shown before.
TEST_F(DisplayRefresh, AViewRegisteredAfterSecondsWithoutOneGetsEverythingAtItsFirstSecond) {
    app->StartUp();
    for (int second = 1; second <= 3; ++second) {
        app->state().RunSeconds = second;
        app->RefreshStatus();
    }
    CountingView view;
    app->setView(view);
    app->RefreshStatus();
    EXPECT_EQ(view.languageTexts, RefreshedRows());
    EXPECT_EQ(view.lastBootTexts, 1);
    EXPECT_EQ(view.runTimeTexts, 1);
    EXPECT_EQ(view.runTime, QStringLiteral("累计运行时间：0小时0分3秒"));
}

// A window minimised from the start gets its time labels once, from start-up, and none while out
// of sight; the first second it is seen again brings the running time of that second.
TEST_F(DisplayRefresh, AWindowOutOfSightGetsTheTimeLabelsTheSecondItIsSeenAgain) {
    CountingView view;
    view.shown = false;
    app->setView(view);
    app->StartUp();
    EXPECT_EQ(view.runTime, QStringLiteral("累计运行时间：0小时0分0秒"));
    for (int second = 1; second <= 3; ++second) {
        app->state().RunSeconds = second;
        app->RefreshStatus();
    }
    EXPECT_EQ(view.runTimeTexts, 1);
    EXPECT_EQ(view.lastBootTexts, 1);

    view.Reset();
    view.shown = true;
    app->state().RunSeconds = 61;
    app->RefreshStatus();
    EXPECT_EQ(view.runTimeTexts, 1);
    EXPECT_EQ(view.lastBootTexts, 0) << "unchanged since start-up";
    EXPECT_EQ(view.runTime, QStringLiteral("累计运行时间：0小时1分1秒"));

    view.Reset();
    view.shown = false;
    app->state().RunSeconds = 62;
    app->RefreshStatus();
    view.shown = true;
    app->RefreshStatus();
    EXPECT_EQ(view.runTimeTexts, 1);
    EXPECT_EQ(view.lastBootTexts, 0) << "unchanged while out of sight";
    EXPECT_EQ(view.runTime, QStringLiteral("累计运行时间：0小时1分2秒"));
}

TEST_F(DisplayRefresh, ALanguageChangeSetsEveryRefreshedRowAgain) {
    CountingView view;
    app->setView(view);
    app->StartUp();
    const QMap<QString, QString> chinese = view.captions;
    view.Reset();
    app->state().Language = 0;
    app->RefreshStatus();
    EXPECT_EQ(view.languageTexts, RefreshedRows());
    EXPECT_EQ(view.runTimeTexts, 1) << "the running time is in the new language too";
    EXPECT_EQ(view.captions.value(QStringLiteral("Command_save/0")), QStringLiteral("Save Config"));
    EXPECT_NE(view.captions.value(QStringLiteral("Command_save/0")),
              chinese.value(QStringLiteral("Command_save/0")));
    view.Reset();
    app->RefreshStatus();
    EXPECT_EQ(view.languageTexts, 0) << "once set, the new language is not set again";
    app->state().Language = 1;
    app->RefreshStatus();
    EXPECT_EQ(view.languageTexts, RefreshedRows());
    EXPECT_EQ(view.captions.value(QStringLiteral("Command_save/0")),
              chinese.value(QStringLiteral("Command_save/0")));
}

// The real window: a refresh with nothing new neither resizes nor repaints a label.
class LabelEvents : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Paint ||
            event->type() == QEvent::LayoutRequest)
            ++counts[watched->objectName()];
        return false;
    }
    QMap<QString, int> counts;
};

TEST_F(DisplayRefresh, TheWindowsLabelsAreLeftAloneUntilTheirTextChanges) {
    FrmSerial window(*app);
    app->StartUp();
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    LabelEvents events;
    for (QLabel* label : window.findChildren<QLabel*>())
        label->installEventFilter(&events);

    app->RefreshStatus();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(events.counts.isEmpty()) << events.counts.keys().join(' ').toStdString();

    app->state().RunSeconds = 5;
    app->RefreshStatus();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(events.counts.value(QStringLiteral("Label_Totalruntime")), 0);
    events.counts.remove(QStringLiteral("Label_Totalruntime"));
    EXPECT_TRUE(events.counts.isEmpty()) << events.counts.keys().join(' ').toStdString();
}

// The running-time label is sized from one layout of its text: each text leaves it at the size a
// label of the same font sizes itself to, whatever the digits, lines and language before it.
TEST_F(DisplayRefresh, TheRunningTimeLabelTakesTheSizeOfItsText) {
    struct Step {
        const char* name;
        std::uint8_t language;
        std::int32_t seconds;
        std::int32_t days;
    };
    const Step steps[] = {
        {"start", 1, 0, 0},         {"one digit", 1, 9, 0},        {"two digits", 1, 10, 0},
        {"an hour", 1, 3600, 0},    {"restart line", 1, 3601, 7},  {"a long run", 1, 600001, 7},
        {"english", 0, 600002, 7},  {"english one line", 0, 5, 0}, {"many days", 0, 7, 3650},
        {"chinese again", 1, 8, 0},
    };
    FrmSerial window(*app);
    app->StartUp();
    window.show();
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label_Totalruntime"));
    ASSERT_NE(label, nullptr);
    for (const Step& step : steps) {
        app->state().Language = step.language;
        app->state().RunSeconds = step.seconds;
        app->state().TimedRestartDays = step.days;
        app->RefreshStatus();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QLabel reference(&window);
        reference.setFont(label->font());
        reference.setText(label->text());
        reference.adjustSize();
        EXPECT_EQ(label->size(), reference.size()) << step.name;
        EXPECT_EQ(label->size(), label->sizeHint()) << step.name;
    }
}

} // namespace
