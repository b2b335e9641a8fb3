/*
 * Runs the simulated board as a separate process and links a LinkHarness to the pseudo-terminal it
 * prints (in one case also a hidraw tree). The tests then check what the board reports about
 * probes, feeds, resets and unplugs. BoardSim gathers the process's standard output, and waitFor
 * and waitForCount poll it against a deadline. SearchUntilLinked drives the search in real time,
 * so the board's delayed answers arrive between ticks.
 */
#include "support/LinkHarness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The simulated board as a person runs it, in its own process.
class BoardSim {
public:
    explicit BoardSim(const QStringList& arguments) {
        // If the variable is unset, dir is empty and nothing starts. Each test then fails at its
        // first waitFor, which returns an empty string after its time-out.
        const QString dir = qEnvironmentVariable("BRINDLECOVE_BUILD_DIR");
        process_.start(dir + QStringLiteral("/brindlecove-boardsim"), arguments);
    }
    ~BoardSim() {
        process_.terminate();
        process_.waitForFinished(2000);
    }

    // Waits until the output holds `text`; returns the first line that does.
    QString waitFor(const QString& text, int timeoutMs = 3000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            for (const QString& line : output_.split(QLatin1Char('\n')))
                if (line.contains(text) && output_.contains(line + QLatin1Char('\n')))
                    return line;
            if (timer.elapsed() > timeoutMs)
                return {};
            process_.waitForReadyRead(20);
        }
    }
    // Waits until `text` has appeared on `times` lines.
    bool waitForCount(const QString& text, int times, int timeoutMs = 3000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (output_.count(text) >= times)
                return true;
            if (timer.elapsed() > timeoutMs)
                return false;
            process_.waitForReadyRead(20);
        }
    }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

// Ticks at the timer's own pace, so the board's answer can cross the line.
bool SearchUntilLinked(LinkHarness& harness, int maxTicks = 80) {
    // Each tick spends 50 ms of real time and adds 50 to harness.nowMs, so the default 80 ticks
    // give the board up to 4 s to answer. The loop stops at the tick that links.
    for (int tick = 0; tick < maxTicks && !harness.link->Linked(); ++tick) {
        harness.link->Timer1Tick();
        QThread::msleep(50);
        harness.nowMs += 50;
    }
    return harness.link->Linked();
}

TEST(BoardSimTest, SerialBoardAnswersTakesFeedsAndReportsTheRestart) {
    BoardSim sim({QStringLiteral("--serial"), QStringLiteral("--version"), QStringLiteral("0AFF")});
    const QString tty = sim.waitFor(QStringLiteral("/dev/"));
    ASSERT_TRUE(tty.startsWith(QStringLiteral("/dev/"))) << sim.output().toStdString();
    LinkHarness harness({tty});

    ASSERT_TRUE(SearchUntilLinked(harness));
    // The 0AFF given with --version ends the status text after "Ver: 3.".
    EXPECT_EQ(harness.link->StatusText(), QStringLiteral("看门狗已连接，端口0 , Ver: 3.0AFF"));
    harness.link->TMRCommTick();
    EXPECT_FALSE(sim.waitFor(QStringLiteral("feed: restart in 180 s")).isEmpty())
        << sim.output().toStdString();
    harness.link->Command1Click();
    EXPECT_FALSE(
        sim.waitFor(QStringLiteral("RESTART: the PC would restart now (reset command)")).isEmpty());
    EXPECT_FALSE(sim.output().contains(QStringLiteral("no feed for")));
}

TEST(BoardSimTest, SerialBoardAnswering150MsLateIsLinked) {
    BoardSim sim(
        {QStringLiteral("--serial"), QStringLiteral("--answer-after"), QStringLiteral("150")});
    const QString tty = sim.waitFor(QStringLiteral("/dev/"));
    ASSERT_TRUE(tty.startsWith(QStringLiteral("/dev/"))) << sim.output().toStdString();
    LinkHarness harness({tty});

    ASSERT_TRUE(SearchUntilLinked(harness)) << sim.output().toStdString();
    // Without --version, the board's version shows as 0105.
    EXPECT_EQ(harness.link->StatusText(), QStringLiteral("看门狗已连接，端口0 , Ver: 3.0105"));
    harness.link->TMRCommTick();
    EXPECT_FALSE(sim.waitFor(QStringLiteral("feed: restart in 180 s")).isEmpty())
        << sim.output().toStdString();
    // The board answers 150 ms late, within three 50 ms ticks. A single probe byte on the board's
    // side shows that the link took that late answer rather than probing again.
    EXPECT_EQ(sim.output().count(QStringLiteral("serial byte 0x80")), 1)
        << "linked on the answer to the first probe, not on a stale one";
}

TEST(BoardSimTest, HidBoardIsFoundBeforeItsSerialSideAndComesBackAfterItsUnplug) {
    TempHome tree;
    BoardSim sim({QStringLiteral("--serial"), QStringLiteral("--hid"), tree.path(),
                  QStringLiteral("--unplug-after"), QStringLiteral("3"),
                  QStringLiteral("--replug-after"), QStringLiteral("0.5")});
    const QString tty = sim.waitFor(QStringLiteral("/dev/"));
    // The board prints BRINDLECOVE_DEVFS= once its hidraw tree under tree.path() is ready. The bus
    // below reads that tree's sys and dev.
    ASSERT_FALSE(sim.waitFor(QStringLiteral("BRINDLECOVE_DEVFS=")).isEmpty())
        << sim.output().toStdString();
    platform::LinuxHidrawBus bus(tree.file(QStringLiteral("sys")),
                                 tree.file(QStringLiteral("dev")));
    LinkHarness harness({tty}, &bus);

    harness.link->Timer1Tick();
    // One tick is enough because the HID pass runs before any serial probe, as the missing serial
    // byte line below confirms.
    ASSERT_TRUE(harness.link->Linked());
    EXPECT_EQ(harness.hid->Linked(), true);
    harness.link->TMRCommTick();
    EXPECT_FALSE(sim.waitFor(QStringLiteral("hid report 00 12 00 00 00 00 00 00 00")).isEmpty())
        << sim.output().toStdString();
    EXPECT_FALSE(sim.output().contains(QStringLiteral("serial byte"))) << "never probed";

    // Allows 6 s, since the board unplugs itself only after the delay given with --unplug-after.
    ASSERT_FALSE(sim.waitFor(QStringLiteral("unplugged"), 6000).isEmpty());
    harness.link->TMRCommTick();
    EXPECT_FALSE(harness.link->Linked());
    ASSERT_FALSE(sim.waitFor(QStringLiteral("plugged in again")).isEmpty());
    ASSERT_TRUE(SearchUntilLinked(harness, 5));
    EXPECT_EQ(harness.hid->Linked(), true);
    harness.link->TMRCommTick();
    EXPECT_TRUE(sim.waitForCount(QStringLiteral("hid report 00 12"), 2))
        << sim.output().toStdString();
    // Being found again does not add a log line, so only the first link line remains.
    EXPECT_EQ(harness.logLines().size(), 1);
}

TEST(BoardSimTest, FeedsKeepTheBoardQuietUntilTheyStop) {
    // One time-out unit is 0.2 s here: the feed byte 3 gives the board 0.6 s.
    BoardSim sim(
        {QStringLiteral("--serial"), QStringLiteral("--unit-seconds"), QStringLiteral("0.2")});
    const QString tty = sim.waitFor(QStringLiteral("/dev/"));
    ASSERT_TRUE(tty.startsWith(QStringLiteral("/dev/")));
    LinkHarness harness({tty});
    // 3 units of 0.2 s make the board expect a feed within 0.6 s, and the feeds below come every
    // 100 ms, well inside that.
    harness.state.TimeoutUnits = 3;
    ASSERT_TRUE(SearchUntilLinked(harness));
    for (int feed = 0; feed < 10; ++feed) {
        harness.link->TMRCommTick();
        QThread::msleep(100);
    }
    ASSERT_TRUE(sim.waitForCount(QStringLiteral("feed: restart in 0.6 s"), 10))
        << sim.output().toStdString();
    EXPECT_FALSE(sim.output().contains(QStringLiteral("RESTART"))) << sim.output().toStdString();
    // After the ten feeds nothing feeds the board any more, so within waitFor's 3 s the board
    // times out and reports the restart with the 0.6 s it waited.
    EXPECT_FALSE(
        sim.waitFor(QStringLiteral("RESTART: the PC would restart now (no feed for 0.6 s)"))
            .isEmpty());
}

} // namespace
