#include "ServiceHarness.h"
#include "support/ConfigExamples.h"
#include "support/X11TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The window program's feed goes on while its X server hangs: the core does not wait on the
// display, also when the application check's round comes while it hangs.
struct StoppedServerCase {
    const char* name;
    bool watchApplication; // AppName names a window on the display
    int stopAfterLinkMs;
    int stoppedMs;
};

void PrintTo(const StoppedServerCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFeed : public ::testing::TestWithParam<StoppedServerCase> {};

TEST_P(WindowFeed, KeepsFeedingWhileTheXServerIsStopped) {
    const StoppedServerCase& c = GetParam();
    PrivateXServer x;
    ASSERT_TRUE(x.Start());
    std::unique_ptr<TestWindow> miner;
    ServiceHarness run;
    if (c.watchApplication) {
        const QString title = UniqueTitle("Miner");
        miner = std::make_unique<TestWindow>(title, QStringList{}, x.display());
        ASSERT_NE(miner->id(), 0u);
        run.home.write(
            "config.inf",
            QByteArray(kFirstStartConfig).replace("AppName=;", "AppName=" + title.toUtf8() + ";"));
    }
    run.setVariable(QStringLiteral("DISPLAY"), QString::fromLatin1(x.display()));
    run.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_TRUE(run.start("brindlecove", {QStringLiteral("--no-webview")}));
    ASSERT_TRUE(run.link()) << run.errors.toStdString();
    // The window is up and drawn before its display stops.
    QThread::msleep(c.stopAfterLinkMs);
    run.board.drain();

    x.Stop();
    const std::vector<qint64> times = run.board.arrivalTimes(c.stoppedMs);
    x.Continue();

    ASSERT_GE(times.size(), std::size_t(c.stoppedMs / 1000 - 1))
        << "feed bytes while the display was stopped: " << times.size();
    EXPECT_LT(times.front(), 1500);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i] - times[i - 1], 1500) << "gap before feed byte " << i;
    EXPECT_GT(times.back(), c.stoppedMs - 1500);

    // The window program still ends cleanly once its display is back.
    EXPECT_TRUE(run.stop());
    EXPECT_EQ(run.process.exitCode(), 0) << run.errors.toStdString();
    // The round waited for the display, which answered within the limit: the window passed.
    const QByteArray log = run.home.read(QStringLiteral("RunLog.txt"));
    EXPECT_FALSE(log.contains("该程序已停止运行")) << log.toStdString();
    EXPECT_FALSE(log.contains("X 显示服务器没有响应")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , WindowFeed,
    ::testing::Values(StoppedServerCase{"NoApplicationWatched", false, 1500, 5000},
                      // Second 55 of the run, the application check's, comes 5 s into the stop,
                      // which ends 2 s later, within the 3 s a window has to answer.
                      StoppedServerCase{"ApplicationCheckDuringTheStop", true, 50000, 7000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
