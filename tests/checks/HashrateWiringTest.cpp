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
// feed reaches the board while the fetch waits, and the limit ends it as one failure.
TEST_F(HashrateInTheProgram, APortThatNeverAnswersLeavesTheFeedGoing) {
    miner.silent(QStringLiteral("/summary"));
    home.write(QStringLiteral("brindlecove.ini"),
               "MinerUrl=" + miner.url(QStringLiteral("/summary")).toUtf8() + "\n");
    Make();
    ::StartLinked(*app, board);
    app->supervisionTimer().stop();
    HashrateCheck& check = *app->parts().checks.hashrateCheck;

    TickAt(40);
    ASSERT_TRUE(check.fetching()) << "the tick waited for the miner";
    ASSERT_TRUE(WaitUntil([&] { return miner.count(QStringLiteral("/summary")) == 1; }, 5s));
    board.drain();
    QByteArray fed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            fed += board.drain();
            return fed.size() >= 2;
        },
        5s));
    EXPECT_TRUE(check.fetching()) << "fed while the fetch waited";

    ASSERT_TRUE(WaitUntil([&] { return !check.fetching(); }, 15s));
    EXPECT_EQ(check.failuresInARow(), 1);
    EXPECT_TRUE(runLog().contains(QStringLiteral("Miner hashrate: no answer within 10 s (1 time)")))
        << runLog().toStdString();
}

} // namespace
