#include "ServiceHarness.h"
#include "link/WatchdogProtocol.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace {

// SIGSTOP for 8 s, as a frozen VM or a debugger would: the board goes unfed all that time, so
// the run says once, when it runs again, how long it stood and that the board was not fed.
TEST(ServiceStandstill, SaidOnceWithItsLengthWhenTheServiceRunsAgain) {
    ServiceHarness run;
    ASSERT_TRUE(run.start("brindlecoved", {QStringLiteral("--language"), QStringLiteral("en")}))
        << run.process.errorString().toStdString();
    ASSERT_TRUE(run.link()) << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    run.collect(2000);
    const auto pid = static_cast<pid_t>(run.process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    const QRegularExpression said(
        QStringLiteral("The program did not run for (\\d+) s \\(it was stopped, or its machine "
                       "was frozen\\); the board was not fed meanwhile"));
    const auto log = [&] { return QString::fromUtf8(run.home.read(QStringLiteral("RunLog.txt"))); };
    EXPECT_TRUE(WaitUntil([&] { return said.match(log()).hasMatch(); })) << log().toStdString();
    const QByteArray fed = run.collect(3000);
    EXPECT_TRUE(std::any_of(fed.cbegin(), fed.cend(), [](char byte) {
        return protocol::IsFeedByte(static_cast<std::uint8_t>(byte));
    })) << "fed again";
    ASSERT_TRUE(run.stop());

    qsizetype times = 0;
    for (auto it = said.globalMatch(log()); it.hasNext(); ++times) {
        const int seconds = it.next().captured(1).toInt();
        EXPECT_GE(seconds, 8) << "shorter than the stop";
    }
    EXPECT_EQ(times, 1) << log().toStdString();
    EXPECT_TRUE(run.errors.contains("The program did not run for")) << run.errors.toStdString();
}

} // namespace
