#include "ui/QueuedBrowserView.h"
#include "ui/CoreThread.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A web view that finishes every load at once, on the thread it was asked on.
class InstantBrowser final : public BrowserView {
public:
    void Navigate(const QUrl& address) override {
        loadedOn = QThread::currentThread();
        loaded = address;
        if (handler_)
            handler_();
    }
    void SetDocumentComplete(std::function<void()> handler) override {
        handler_ = std::move(handler);
    }

    QThread* loadedOn = nullptr;
    QUrl loaded;

private:
    std::function<void()> handler_;
};

// The core asks for a page from its own thread: the view loads it on the window's thread, and
// the completed document is told on the core's.
TEST(QueuedBrowserView, PageLoadsOnTheWindowThreadAndCompletesOnTheCoreThread) {
    CoreThread core;
    InstantBrowser browser;
    QObject windowSide;
    QueuedBrowserView queued(browser, windowSide, core.context());
    std::atomic<QThread*> completedOn = nullptr;
    QThread* coreThread = nullptr;
    core.run([&] {
        coreThread = QThread::currentThread();
        queued.SetDocumentComplete([&] { completedOn = QThread::currentThread(); });
        queued.Navigate(QUrl(QStringLiteral("http://127.0.0.1/ad.htm")));
    });
    EXPECT_EQ(browser.loadedOn, nullptr) << "the page loaded on the core's thread";

    ASSERT_TRUE(WaitUntil([&] { return completedOn.load() != nullptr; }));
    EXPECT_EQ(browser.loadedOn, QThread::currentThread());
    EXPECT_EQ(browser.loaded, QUrl(QStringLiteral("http://127.0.0.1/ad.htm")));
    EXPECT_EQ(completedOn.load(), coreThread);
    EXPECT_NE(coreThread, QThread::currentThread());
}

} // namespace
