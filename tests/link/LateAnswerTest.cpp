#include "support/LinkHarness.h"
#include "support/PtyBoard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One piece of the board's answer and when, after the probe, it goes out.
struct Piece {
    int afterMs;
    QByteArray bytes;
};

struct LateCase {
    const char* name;
    std::vector<Piece> answer;
    bool links;
    const char* caption; // when it links
};

// The board on COM1; the clock moves 50 ms per search tick, as Timer1 does.
class LateAnswerTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswerTest, PortIsReadForUpTo300MsAfterTheProbe) {
    TempHome scratch;
    PtyBoard board(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(board.plug());
    LinkHarness harness({scratch.file("ttyNONE0"), board.linkPath()});
    harness.link->Timer1Tick(); // COM0: no device to probe
    harness.link->Timer1Tick(); // COM0: nothing open to read
    harness.link->Timer1Tick(); // probe on COM1
    ASSERT_EQ(board.receive(1), QByteArray(1, char(0x80)));

    std::size_t sent = 0;
    int sinceProbeMs = 0;
    while (!harness.link->Linked() && harness.serialTransport->PortNumber() == 1 &&
           sinceProbeMs < 1000) {
        sinceProbeMs += 50;
        harness.nowMs += 50;
        while (sent < GetParam().answer.size() && GetParam().answer[sent].afterMs <= sinceProbeMs)
            ASSERT_TRUE(board.sendToClient(GetParam().answer[sent++].bytes));
        harness.link->Timer1Tick();
    }
    EXPECT_EQ(harness.link->Linked(), GetParam().links) << "after " << sinceProbeMs << " ms";
    if (GetParam().links) {
        EXPECT_EQ(harness.link->StatusText(), QString::fromUtf8(GetParam().caption));
        EXPECT_EQ(harness.serial->PortHandle(), board.linkPath()) << "held for the feed";
    } else {
        EXPECT_EQ(sinceProbeMs, 300) << "given up at 300 ms, not before";
        EXPECT_EQ(harness.serialTransport->PortNumber(), 2) << "on to the next port";
        EXPECT_TRUE(harness.serial->PortHandle().isEmpty());
    }
}

const QByteArray kReply("\x81\x01\x05", 3);

INSTANTIATE_TEST_SUITE_P(
    Answers, LateAnswerTest,
    ::testing::Values(
        LateCase{"AtOnce", {{0, kReply}}, true, "看门狗已连接，端口1 , Ver: 3.0105"},
        LateCase{"After150Ms", {{150, kReply}}, true, "看门狗已连接，端口1 , Ver: 3.0105"},
        LateCase{"After300Ms", {{300, kReply}}, true, "看门狗已连接，端口1 , Ver: 3.0105"},
        LateCase{"InPiecesOverThreeTicks",
                 {{100, QByteArray(1, char(0x81))},
                  {150, QByteArray(1, char(0x01))},
                  {200, QByteArray(1, char(0x05))}},
                 true,
                 "看门狗已连接，端口1 , Ver: 3.0105"},
        LateCase{"LoneReplyByteCountsAtTheLimit",
                 {{100, QByteArray(1, char(0x81))}},
                 true,
                 "看门狗已连接，端口1 , Ver: 3.0000"},
        LateCase{"After350MsIsTooLate", {{350, kReply}}, false, ""},
        LateCase{"Silent", {}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LateAnswerTest, AnythingButTheReplyGivesThePortUpAtOnce) {
    TempHome scratch;
    PtyBoard board(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(board.plug());
    LinkHarness harness({scratch.file("ttyNONE0"), board.linkPath()});
    for (int tick = 0; tick < 3; ++tick) // COM0 has no device; the third probes COM1
        harness.link->Timer1Tick();
    ASSERT_EQ(board.receive(1), QByteArray(1, char(0x80)));
    ASSERT_TRUE(board.sendToClient(QByteArray(1, char(0x80)))); // an echo
    harness.nowMs += 50;
    harness.link->Timer1Tick();
    EXPECT_FALSE(harness.link->Linked());
    EXPECT_EQ(harness.serialTransport->PortNumber(), 2);
}

} // namespace
