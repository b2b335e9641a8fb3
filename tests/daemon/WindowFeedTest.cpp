#include "ServiceHarness.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// An X server of the test's own, which the test may stop without touching anybody else's.
class PrivateXServer {
public:
    bool start() {
        // -displayfd 1: the server picks a free display and writes its number to standard output.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!server_.canReadLine() && !deadline.hasExpired())
            server_.waitForReadyRead(100);
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty())
            return false;
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    void signal(int number) { ::kill(static_cast<pid_t>(server_.processId()), number); }
    QString display() const { return display_; }
    ~PrivateXServer() {
        signal(SIGCONT);
        server_.terminate();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
    QString display_;
};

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
