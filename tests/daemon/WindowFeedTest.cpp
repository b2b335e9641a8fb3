#include "ServiceHarness.h"
#include "support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// Times at which feed bytes reached the board, in milliseconds from the start of the watch.
std::vector<qint64> FeedTimes(PtyBoard& board, int windowMs) {
    std::vector<qint64> times;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < windowMs) {
        const QByteArray got = board.receive(1, 50);
        for (int i = 0; i < got.size(); ++i)
            times.push_back(clock.elapsed());
    }
    return times;
}

// The window program's feed goes on while its X server hangs: the core does not wait on the
// display.
TEST(WindowFeed, KeepsFeedingWhileTheXServerIsStopped) {
    PrivateXServer x;
    ASSERT_TRUE(x.start());
    ServiceHarness run;
    run.setVariable(QStringLiteral("DISPLAY"), x.display());
    run.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_TRUE(run.start("brindlecove", {QStringLiteral("--no-webview")}));
    ASSERT_TRUE(run.link()) << run.errors.toStdString();
    // The window is up and drawn before its display stops.
    QThread::msleep(1500);
    run.board.drain();

    x.signal(SIGSTOP);
    const std::vector<qint64> times = FeedTimes(run.board, 5000);
    x.signal(SIGCONT);

    ASSERT_GE(times.size(), 4u) << "feed bytes while the display was stopped: " << times.size();
    EXPECT_LT(times.front(), 1500);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i] - times[i - 1], 1500) << "gap before feed byte " << i;
    EXPECT_GT(times.back(), 5000 - 1500);

    // The window program still ends cleanly once its display is back.
    EXPECT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitCode(), 0) << run.errors.toStdString();
}

} // namespace
