#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "link/FeedThread.h"
#include "link/SerialPort.h"
#include "support/PtyBoard.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The program's core on a thread of its own with its event loop, as the window runs it, linked to
// a board on a pseudo-terminal; the test's thread plays the board and holds up the core's loop.
class FeedGate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board.plug());
        core.start();
        context.moveToThread(&core);
        onCore([this] {
            Environment env;
            env.home = home.path();
            env.headless = true;
            env.serialPorts = board.linkPath();
            env.sysfsRoot = home.file(QStringLiteral("sys"));
            env.devfsRoot = home.file(QStringLiteral("dev"));
            app = std::make_unique<ClientApp>(env, LinuxClientServices(env));
            app->StartUp();
        });
        QElapsedTimer clock;
        clock.start();
        while (!linked() && clock.elapsed() < 15000) {
            board.answerArrivedProbe(0x01, 0x05);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(linked());
        board.drain();
    }

    void TearDown() override {
        onCore([this] { app.reset(); });
        core.quit();
        core.wait();
    }

    void onCore(const std::function<void()>& job) {
        QMetaObject::invokeMethod(&context, job, Qt::BlockingQueuedConnection);
    }
    bool linked() {
        bool feeding = false;
        onCore([this, &feeding] { feeding = app->feeding(); });
        return feeding;
    }
    // Holds the core's loop until the returned promise is kept: a hung check, a deadlock.
    std::shared_ptr<std::promise<void>> holdCore() {
        auto release = std::make_shared<std::promise<void>>();
        QMetaObject::invokeMethod(
            &context, [wait = release->get_future().share()] { wait.wait(); },
            Qt::QueuedConnection);
        return release;
    }
    // The feed bytes that came within `time`, each with its time since `from`.
    std::vector<double> feedsWithin(std::chrono::milliseconds time, const QElapsedTimer& from) {
        std::vector<double> at;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < time.count()) {
            const QByteArray got = board.receive(1, 50);
            if (got == QByteArray(1, char(0x12)))
                at.push_back(static_cast<double>(from.elapsed()) / 1000.0);
            else
                EXPECT_TRUE(got.isEmpty()) << got.toHex().constData();
        }
        return at;
    }

    TempHome home;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    QThread core;
    QObject context;
    std::unique_ptr<ClientApp> app;
};

TEST_F(FeedGate, ABusyCoreBelowTheGateKeepsTheFeedGoing) {
    QElapsedTimer held;
    const auto release = holdCore();
    held.start();
    const std::vector<double> during = feedsWithin(FeedThread::kCoreGate - 1500ms, held);
    release->set_value();
    // A feed a second while the core is busy: the board sees no gap.
    EXPECT_GE(during.size(), 2u);
    EXPECT_EQ(feedsWithin(2500ms, held).size() >= 2, true) << "and on after it";
}

TEST_F(FeedGate, AHungCoreStopsTheFeedWithinTheGateSoTheBoardResetsThePc) {
    QElapsedTimer held;
    const auto release = holdCore();
    held.start();
    // Through the gate and one period past it the feed may still come; from then on none.
    const std::vector<double> untilGate = feedsWithin(FeedThread::kCoreGate + 1500ms, held);
    const std::vector<double> after = feedsWithin(4000ms, held);
    release->set_value();
    EXPECT_GE(untilGate.size(), 2u) << "the feed went on while the core could still be busy";
    EXPECT_TRUE(after.empty()) << "a feed " << after.front() << " s after the core stopped";
    EXPECT_GE(app->parts().link.feed->HeldBack(), 3);
    // The core answers again: its next tick opens the gate.
    EXPECT_FALSE(feedsWithin(3000ms, held).empty());
}

} // namespace
