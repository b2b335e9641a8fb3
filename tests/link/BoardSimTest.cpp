#include "LinkHarness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The simulated board as a person runs it, in its own process.
class BoardSim {
public:
    explicit BoardSim(const QStringList& arguments) {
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
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

// Ticks at the timer's own pace, so the board's answer can cross the line.
bool SearchUntilLinked(LinkHarness& harness, int maxTicks = 80) {
    for (int tick = 0; tick < maxTicks && !harness.link->Linked(); ++tick) {
        harness.link->Timer1Tick();
        QThread::msleep(50);
    }
    return harness.link->Linked();
}

TEST(BoardSimTest, SerialBoardAnswersTakesFeedsAndReportsTheRestart) {
    BoardSim sim({QStringLiteral("--serial"), QStringLiteral("--version"), QStringLiteral("0AFF")});
    const QString tty = sim.waitFor(QStringLiteral("/dev/"));
    ASSERT_TRUE(tty.startsWith(QStringLiteral("/dev/"))) << sim.output().toStdString();
    LinkHarness harness({tty});

    ASSERT_TRUE(SearchUntilLinked(harness));
    EXPECT_EQ(harness.link->StatusText(), QStringLiteral("看门狗已连接，端口0 , Ver: 3.0AFF"));
    harness.link->TMRCommTick();
    EXPECT_FALSE(sim.waitFor(QStringLiteral("feed: restart in 180 s")).isEmpty())
        << sim.output().toStdString();
    harness.link->Command1Click();
    EXPECT_FALSE(
        sim.waitFor(QStringLiteral("RESTART: the PC would restart now (reset command)")).isEmpty());
    EXPECT_FALSE(sim.output().contains(QStringLiteral("no feed for")));
}

TEST(BoardSimTest, HidBoardIsFoundFirstAndComesBackAfterItsUnplug) {
    LinkHarness harness({});
    BoardSim sim({QStringLiteral("--serial"), QStringLiteral("--hid"), harness.home.path(),
                  QStringLiteral("--unplug-after"), QStringLiteral("1.5"),
                  QStringLiteral("--replug-after"), QStringLiteral("0.5")});
    const QString tty = sim.waitFor(QStringLiteral("/dev/"));
    ASSERT_FALSE(sim.waitFor(QStringLiteral("BRINDLECOVE_DEVFS=")).isEmpty())
        << sim.output().toStdString();
    LinkHarness* h = &harness;
    SerialPortMap map({tty});
    EXPECT_FALSE(map.DevicePath(0).isEmpty());

    h->link->Timer1Tick();
    ASSERT_TRUE(h->link->Linked());
    EXPECT_EQ(h->state.HidLinked, 1);
    h->link->TMRCommTick();
    EXPECT_FALSE(sim.waitFor(QStringLiteral("hid report 00 12 00 00 00 00 00 00 00")).isEmpty())
        << sim.output().toStdString();

    ASSERT_FALSE(sim.waitFor(QStringLiteral("unplugged")).isEmpty());
    h->link->TMRCommTick();
    EXPECT_FALSE(h->link->Linked());
    ASSERT_FALSE(sim.waitFor(QStringLiteral("plugged in again")).isEmpty());
    ASSERT_TRUE(SearchUntilLinked(harness, 5));
    h->link->TMRCommTick();
    EXPECT_FALSE(sim.waitFor(QStringLiteral("hid report 00 12")).isEmpty());
    EXPECT_EQ(harness.logLines().size(), 1);
}

} // namespace
