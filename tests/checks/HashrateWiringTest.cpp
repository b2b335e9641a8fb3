#include "support/HttpTestServer.h"
#include "support/SupervisedClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct HashrateInTheProgram : ::testing::Test, SupervisedClient {
    HttpTestServer miner;

    // The tick's run at `second`, to its end.
    void FetchAt(std::int32_t second, int fetches) {
        TickAt(second);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return miner.count(QStringLiteral("/summary")) == fetches &&
                       !app->parts().checks.hashrateCheck->fetching();
            },
            10s))
            << "fetch " << fetches << " never ended";
    }
};

TEST_F(HashrateInTheProgram, BrindlecoveIniSetsItAndTheThirdLowAnswerResetsThePcWithItsReason) {
    miner.respond(QStringLiteral("/summary"), 200, R"({"hashrate": {"total": [0.25, 900]}})");
    home.write(QStringLiteral("brindlecove.ini"),
               "MinerUrl=" + miner.url(QStringLiteral("/summary")).toUtf8() +
                   "\nMinerValue=/hashrate/total/0\nMinerMinimum=1\nMinerToken=tok-wired-9d2e\n");
    Make();
    StartLinked();

    FetchAt(39, 0);
    FetchAt(40, 1);
    FetchAt(100, 2);
    EXPECT_FALSE(ResetArrives(300ms)) << "two in a row";
    FetchAt(160, 3);
    ASSERT_TRUE(ResetArrives()) << runLog().toStdString();

    const QList<HistoryRecord> resets = this->resets();
    ASSERT_EQ(resets.size(), 1);
    EXPECT_EQ(resets[0].reason.asked, event::ResetAsk::Check);
    EXPECT_EQ(resets[0].reason.code, QStringLiteral("miner-hashrate"));
    EXPECT_EQ(resets[0].reason.words, QStringLiteral("hashrate 0.25 < 1 (3 times)"));
    EXPECT_TRUE(
        runLog().contains(QStringLiteral("] : Miner hashrate: hashrate 0.25 < 1 (3 times)")))
        << runLog().toStdString();
    EXPECT_FALSE(runLog().contains(QStringLiteral("tok-wired-9d2e")));
    EXPECT_FALSE(QString::fromUtf8(home.read(QStringLiteral("ResetHistory.jsonl")))
                     .contains(QStringLiteral("tok-wired-9d2e")));
    ASSERT_FALSE(miner.heads().isEmpty());
    EXPECT_TRUE(miner.heads()[0].contains("Authorization: Bearer tok-wired-9d2e"));
}

// A miner whose port takes the connection and never answers: the tick's run returns at once, the
// feed reaches the board while the fetch waits, and the limit ends it as one failure. On a loaded
// machine every step may take long: the waits end on what happened, never on a guess of the time.
TEST_F(HashrateInTheProgram, APortThatNeverAnswersLeavesTheFeedGoing) {
    miner.silent(QStringLiteral("/summary"));
    home.write(QStringLiteral("brindlecove.ini"),
               "MinerUrl=" + miner.url(QStringLiteral("/summary")).toUtf8() + "\n");
    Make();
    ::StartLinked(*app, board);
    app->supervisionTimer().stop();
    HashrateCheck& check = *app->parts().checks.hashrateCheck;
    FeedThread& feed = *app->parts().link.feed;

    TickAt(40);
    ASSERT_TRUE(check.fetching()) << "the tick waited for the miner";
    // The event loop runs while the test waits, so it answers the feed's gate as its tick would:
    // with the timer stopped, the gate alone would stop the feed after a few seconds.
    ASSERT_TRUE(WaitUntil(
        [&] {
            feed.Heartbeat();
            return miner.count(QStringLiteral("/summary")) == 1;
        },
        60s));
    board.drain();
    // The fetch can only end while the loop runs between two looks, so bytes drained at a look
    // that still sees it waiting came while it waited.
    int fedWhileWaiting = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            feed.Heartbeat();
            const bool waiting = check.fetching();
            const int fed = static_cast<int>(board.drain().size());
            if (waiting)
                fedWhileWaiting += fed;
            return fedWhileWaiting >= 2 || !waiting;
        },
        60s));
    EXPECT_GE(fedWhileWaiting, 2) << "the feed stopped while the fetch waited";

    ASSERT_TRUE(WaitUntil(
        [&] {
            feed.Heartbeat();
            return !check.fetching();
        },
        60s));
    EXPECT_EQ(check.failuresInARow(), 1);
    // The run log's file is written on its own thread: the line comes when it comes.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return runLog().contains(
                QStringLiteral("Miner hashrate: no answer within 10 s (1 time)"));
        },
        60s))
        << runLog().toStdString();
}

} // namespace
