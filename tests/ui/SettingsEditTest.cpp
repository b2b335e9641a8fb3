#include "TwoThreadWindow.h"
#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "ui/CoreThread.h"
#include "ui/FrmSerial.h"
#include "ui/QueuedClientView.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Key by key, as a keyboard types into the focused box.
void TypeKeys(QWidget& box, const QString& text) {
    for (const QChar c : text) {
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&box, &release);
    }
}

struct EditRow {
    const char* name;
    // A title capture on the core sets the box just before the keystrokes reach the core.
    bool captureBeforeKeystrokes;
};

void PrintTo(const EditRow& row, std::ostream* out) {
    *out << row.name;
}

class SettingsEditWhileCoreBusy : public ::testing::TestWithParam<EditRow> {};

// The core busy for 200 ms while the user types and clicks: the boxes end on the last value typed,
// the core holds it, and nothing goes back and forth after.
TEST_P(SettingsEditWhileCoreBusy, FieldsSettleOnTheLastValueTypedAndTheCoreHoldsIt) {
    TwoThreadWindow w;
    auto& hostName = w.control<QLineEdit>("Text_HttpName");
    auto& appName = w.control<QLineEdit>("Text_appname");
    auto& timeoutBar = w.control<QScrollBar>("HScroll_tmout");
    auto& timeoutText = w.control<QLineEdit>("Text_tmout");
    ASSERT_TRUE(WaitUntil([&] { return timeoutBar.value() == 18; })) << "the defaults loaded";

    w.holdCore(200ms);
    if (GetParam().captureBeforeKeystrokes)
        w.captureTitleOnCore(QStringLiteral("Captured title"));
    TypeKeys(hostName, QStringLiteral("pool.example.org"));
    TypeKeys(appName, QStringLiteral("miner"));
    timeoutBar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    timeoutBar.triggerAction(QAbstractSlider::SliderSingleStepAdd);

    const auto settled = [&] {
        const MonitorState core = w.coreState();
        return hostName.text() == QStringLiteral("pool.example.org") &&
               appName.text() == QStringLiteral("miner") && timeoutBar.value() == 20 &&
               timeoutText.text() == QStringLiteral("200") &&
               core.HttpName == QStringLiteral("pool.example.org") &&
               core.AppName == QStringLiteral("miner") && core.TimeoutUnits == 20;
    };
    ASSERT_TRUE(WaitUntil(settled, 5s))
        << "host " << hostName.text().toStdString() << ", app " << appName.text().toStdString()
        << ", bar " << timeoutBar.value() << ", core host " << w.coreState().HttpName.toStdString()
        << ", core app " << w.coreState().AppName.toStdString();

    int changes = 0;
    for (QLineEdit* box : {&hostName, &appName, &timeoutText})
        QObject::connect(box, &QLineEdit::textChanged, box, [&changes] { ++changes; });
    QObject::connect(&timeoutBar, &QScrollBar::valueChanged, &timeoutBar,
                     [&changes] { ++changes; });
    Settle(1s);
    EXPECT_EQ(changes, 0) << "the window and the core still send values back and forth";
    EXPECT_TRUE(settled());
    EXPECT_TRUE(w.control<QPushButton>("Command_save").isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsEditWhileCoreBusy,
                         ::testing::Values(EditRow{"TypingAlone", false},
                                           EditRow{"CaptureQueuedBeforeTheKeystrokes", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Edits go one way only; what the core sets for a reason of its own (a title capture, a reload)
// still shows in the box the user typed into.
TEST(SettingsEditOneWay, ValuesTheCoreSetsAfterAnEditReachTheWidgets) {
    TwoThreadWindow w;
    auto& appName = w.control<QLineEdit>("Text_appname");
    auto& timeoutBar = w.control<QScrollBar>("HScroll_tmout");
    w.holdCore(200ms);
    TypeKeys(appName, QStringLiteral("typed"));
    ASSERT_TRUE(WaitUntil([&] { return w.coreState().AppName == QStringLiteral("typed"); }, 5s));

    w.core.run([&] {
        w.app->settings().setTextAppname(QStringLiteral("Captured title"));
        w.app->settings().setTmoutPosition(30);
    });
    EXPECT_TRUE(WaitUntil(
        [&] {
            return appName.text() == QStringLiteral("Captured title") && timeoutBar.value() == 30 &&
                   w.control<QLineEdit>("Text_tmout").text() == QStringLiteral("300");
        },
        5s));
    EXPECT_EQ(w.coreState().AppName, QStringLiteral("Captured title"));
}

} // namespace
