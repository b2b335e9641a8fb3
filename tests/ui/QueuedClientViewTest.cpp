#include "ui/QueuedClientView.h"

#include "support/WaitUntil.h"

#include <QStringList>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A window that writes down what reaches it, and on which thread.
class RecordingWindow final : public QWidget, public ClientView {
public:
    LogBox& logBox() override {
        calls << QStringLiteral("logBox");
        return box;
    }
    void moveToTopLeft() override { note(QStringLiteral("moveToTopLeft")); }
    void setWindowCaption(const QString& caption) override { note(caption); }
    void minimize() override { note(QStringLiteral("minimize")); }
    void setStatusText(const QString& text) override { note(text); }
    void setLastBootText(const QString& text) override { note(text); }
    void setTotalRunTimeText(const QString& text) override { note(text); }
    void setLanguageText(const LanguageRow& row, const QString& text) override {
        note(QString::fromLatin1(row.control) + QLatin1Char('=') + text);
    }
    void showMessage(const QString& title, const QString& text) override {
        note(title + QLatin1Char('/') + text);
    }
    std::uint32_t nativeWindowId() override { return 0x400007; }

    void note(const QString& call) {
        calls << call;
        offThread |= QThread::currentThread() != thread();
    }

    QStringList calls;
    MemoryLogBox box;
    bool offThread = false;
};

QStringList Without(QStringList calls, const QString& dropped) {
    calls.removeAll(dropped);
    return calls;
}

// The core asks from its own thread whether the time labels are seen; the answer follows the
// window's show, minimise, restore and hide.
TEST(QueuedClientView, TheTimeLabelsAreSentOnlyWhileTheWindowIsSeen) {
    RecordingWindow window;
    QueuedClientView view(window, window);
    const auto seenFromCore = [&view] {
        bool seen = false;
        std::thread core([&] { seen = view.showsTimeLabels(); });
        core.join();
        return seen;
    };
    EXPECT_FALSE(seenFromCore()) << "not shown yet";
    struct Step {
        const char* what;
        void (QWidget::*act)();
        bool seen;
    };
    const Step steps[] = {
        {"show", &QWidget::show, true},          {"minimise", &QWidget::showMinimized, false},
        {"restore", &QWidget::showNormal, true}, {"hide", &QWidget::hide, false},
        {"show again", &QWidget::show, true},
    };
    for (const Step& step : steps) {
        (window.*step.act)();
        EXPECT_TRUE(WaitUntil([&] { return seenFromCore() == step.seen; })) << step.what;
    }
}

// The core's calls from its own thread: none runs on the caller's, all arrive in order on the
// window's, and the core reads its log box at once.
TEST(QueuedClientView, CallsFromTheCoreThreadReachTheWindowInOrderOnItsThread) {
    RecordingWindow window;
    window.box.setText(QStringLiteral("before\r\n"));
    QueuedClientView view(window, window);
    EXPECT_EQ(view.nativeWindowId(), 0x400007u);
    window.calls.clear();

    QString seenByCore;
    std::thread core([&] {
        view.setWindowCaption(QStringLiteral("caption"));
        view.logBox().append(QStringLiteral("one\r\n"));
        view.setStatusText(QStringLiteral("status"));
        static const LanguageRow row{"Command1", LanguageRow::Property::Caption, "", ""};
        view.setLanguageText(row, QStringLiteral("Reset now"));
        view.logBox().append(QStringLiteral("two\r\n"));
        seenByCore = view.logBox().text();
        view.showMessage(QStringLiteral("title"), QStringLiteral("text"));
        view.minimize();
    });
    core.join();

    EXPECT_EQ(seenByCore, QStringLiteral("before\r\none\r\ntwo\r\n"));
    EXPECT_TRUE(window.calls.isEmpty()) << "a call ran on the core's thread";
    ASSERT_TRUE(WaitUntil([&] { return window.calls.contains(QStringLiteral("minimize")); }));
    EXPECT_EQ(Without(window.calls, QStringLiteral("logBox")),
              (QStringList{"caption", "status", "Command1=Reset now", "title/text", "minimize"}));
    EXPECT_FALSE(window.offThread);
    EXPECT_EQ(window.box.text(), seenByCore);
}

// The size rule's rewrite of the box reaches the window as a whole, and what is still on its way
// when the view goes (the core is gone by then) never reaches the window.
TEST(QueuedClientView, RewrittenBoxIsMirroredAndAGoneViewDropsTheCalls) {
    RecordingWindow window;
    auto view = std::make_unique<QueuedClientView>(window, window);
    view->logBox().append(QStringLiteral("old\r\n"));
    view->logBox().setText(QStringLiteral("new\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return window.box.text() == QStringLiteral("new\r\n"); }));

    window.calls.clear();
    std::thread core([&] {
        view->setStatusText(QStringLiteral("late"));
        view->logBox().append(QStringLiteral("dropped\r\n"));
    });
    core.join();
    view.reset();
    Settle(std::chrono::milliseconds(100));
    EXPECT_FALSE(window.calls.contains(QStringLiteral("late")));
    EXPECT_EQ(window.box.text(), QStringLiteral("new\r\n"));
}

} // namespace
