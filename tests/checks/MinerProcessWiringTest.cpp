#include "support/MinerChild.h"
#include "support/SupervisedClient.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The miner's process named in brindlecove.ini, with no window and no title: its Test button
// and its failure on second 55 of the minute, through the tick and the restart gate, to the reset
// byte at the board.
struct MinerProcessWiring : ::testing::Test, SupervisedClient {
    // comm keeps 15 bytes: the name stays within them.
    const QString name =
        QStringLiteral("bcw") + QUuid::createUuid().toString(QUuid::Id128).left(10);
};

TEST_F(MinerProcessWiring, StoppedMinerResetsOnSecond55WithItsReason) {
    const QString link = home.file(name);
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), link));
    MinerChild miner(link, "1000");
    ASSERT_GT(miner.pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return miner.RunState() == 'S'; }));
    home.write(QStringLiteral("brindlecove.ini"), "ProcessName=" + name.toUtf8() + "\n");
    Make(QByteArrayLiteral(":0.brindlecove-none")); // no display: windows cannot be watched
    StartLinked();

    app->TestApp();
    const QString running = QStringLiteral("] : ") + name + QStringLiteral(".exe is running!");
    EXPECT_TRUE(WaitUntil([&] { return runLog().contains(running); })) << runLog().toStdString();
    TickAt(55);
    EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(300))) << "the miner runs";

    ASSERT_TRUE(miner.Stop());
    TickAt(114);
    EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(300))) << "not its second";
    EXPECT_EQ(app->state().State, StateNormal);
    TickAt(115);
    ASSERT_TRUE(ResetArrives()) << runLog().toStdString();
    EXPECT_EQ(app->state().State, StateAppStopped);
    const QString stopped =
        name + QStringLiteral(".exe is stopped!Restart the system automatically later!");
    EXPECT_TRUE(WaitUntil([&] { return runLog().count(stopped) == 1; })) << runLog().toStdString();

    const QList<HistoryRecord> resets = this->resets();
    ASSERT_EQ(resets.size(), 1);
    EXPECT_TRUE(resets[0].isSentReset());
    EXPECT_EQ(resets[0].reason.asked, event::ResetAsk::Check);
    EXPECT_EQ(resets[0].reason.code, QStringLiteral("process-stopped"));
    EXPECT_EQ(resets[0].reason.words,
              QStringLiteral("process stopped: %1 (%2 stopped)").arg(name).arg(miner.pid()));
}

} // namespace
