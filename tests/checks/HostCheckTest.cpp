/*
 * Tests HostCheck, which looks up the host name held in MonitorState through a resolver and
 * reports the outcome, using either the system resolver or one the test answers by hand. Scheduled
 * runs count failures in a row in LinkFailCount, which stops at 255. From the second failure on,
 * each one asks for a restart with code host-unreachable and moves the state to host lost, unless
 * a video card is already lost. Runs flagged as the Test button print their line and report, but
 * leave the count, the state and restarts alone. A lookup that outlasts the check's limit is
 * abandoned and counted as a failure, and its late answer is ignored.
 */
#include "checks/HostCheck.h"
#include "platform/linux/QtHostResolver.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace std::chrono_literals;

namespace {

const char* const kGood = "localhost";
const char* const kBad = "brindlecove-test.invalid"; // .invalid never resolves

struct HostCheckFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles()};
    // Counts the restart requests, while asked keeps their reasons for the tests that look at the
    // words.
    int restarts = 0;
    std::vector<event::ResetReason> asked;

    // Counts the restarts the check asks for.
    void Listen(HostCheck& check) {
        check.Connect({{}, [this](const event::ResetReason& reason) {
                           ++restarts;
                           asked.push_back(reason);
                       }});
    }

    // The check reads the host from state.HttpName, so each step sets it first; a logFlag of 1
    // runs it as the Test button.
    void Run(HostCheck& check, const char* host, std::uint8_t logFlag) {
        state.HttpName = QString::fromUtf8(host);
        bool done = false;
        // The done callback may come later from the resolver, so the wait allows for a real lookup
        // of up to 20 s.
        check.CheckLink(logFlag, [&] { done = true; });
        ASSERT_TRUE(WaitUntil([&] { return done; }, 20s)) << "the lookup never ended";
    }
};

struct WithSystemResolver : HostCheckFixture {
    platform::QtHostResolver resolver;
    HostCheck check{state, log, resolver};
    WithSystemResolver() { Listen(check); }
};

struct Step {
    const char* host;
    std::uint8_t logFlag;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    // These four fields are the expected LinkFailCount, state, number of restarts asked and number
    // of English failure lines in the box.
    std::uint8_t failCount;
    std::uint8_t stateAfter;
    int restarts;
    int failureLines;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class HostCheckSequence : public WithSystemResolver,
                          public ::testing::WithParamInterface<SequenceCase> {};

// Only the scheduled check counts; the Test button shows its outcome and changes nothing.
TEST_P(HostCheckSequence, CountsScheduledFailuresInARowAndRestartsFromTheSecond) {
    const SequenceCase& c = GetParam();
    for (const Step& step : c.steps)
        Run(check, step.host, step.logFlag);
    EXPECT_EQ(state.LinkFailCount, c.failCount);
    EXPECT_EQ(state.State, c.stateAfter);
    EXPECT_EQ(restarts, c.restarts);
    EXPECT_EQ(box.text().count(QStringLiteral("Cannot link:") + QString::fromUtf8(kBad) +
                               QStringLiteral("!System restart later!\r\n")),
              c.failureLines);
}

// Every failure prints its line, so failureLines counts all of them. A scheduled pass sets the
// count back to 0, but a passing Test button does not: {bad, good by button, bad} ends at 2 with
// one restart. Three scheduled failures ask twice, at the second and at the third. Two button
// failures print two lines yet leave the count at 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HostCheckSequence,
    ::testing::Values(
        SequenceCase{"oneFailure", {{kBad, 0}}, 1, StateNormal, 0, 1},
        SequenceCase{"twoScheduledFailures", {{kBad, 0}, {kBad, 0}}, 2, StateHostLost, 1, 2},
        SequenceCase{
            "threeFailuresRestartTwice", {{kBad, 0}, {kBad, 0}, {kBad, 0}}, 3, StateHostLost, 2, 3},
        SequenceCase{
            "failureSuccessFailure", {{kBad, 0}, {kGood, 0}, {kBad, 0}}, 1, StateNormal, 0, 2},
        SequenceCase{"testButtonTwice", {{kBad, 1}, {kBad, 1}}, 0, StateNormal, 0, 2},
        SequenceCase{
            "testButtonAfterAScheduledFailure", {{kBad, 0}, {kBad, 1}}, 1, StateNormal, 0, 2},
        SequenceCase{"passingTestButtonBetweenScheduledFailures",
                     {{kBad, 0}, {kGood, 1}, {kBad, 0}},
                     2,
                     StateHostLost,
                     1,
                     2},
        SequenceCase{"passingTestButtonWhileLost",
                     {{kBad, 0}, {kBad, 0}, {kGood, 1}},
                     2,
                     StateHostLost,
                     1,
                     2},
        SequenceCase{"lostThenFound", {{kBad, 0}, {kBad, 0}, {kGood, 0}}, 0, StateNormal, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure that reaches the second scheduled one in a row asks for the restart as a check,
// whatever the Test button said in between.
TEST_F(WithSystemResolver, TheRestartIsAskedAsACheckNeverByTheButton) {
    std::vector<event::CheckOutcome> outcomes;
    check.Connect({[&](const event::CheckOutcome& o) { outcomes.push_back(o); },
                   [this](const event::ResetReason& reason) { asked.push_back(reason); }});
    // The scheduled runs are the second and the fifth, so the fifth is the second scheduled
    // failure in a row and the three button runs between them neither reset nor add to the count.
    const std::vector<std::uint8_t> logFlags{1, 0, 1, 1, 0};
    for (const std::uint8_t logFlag : logFlags)
        Run(check, kBad, logFlag);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].asked, event::ResetAsk::Check);
    EXPECT_EQ(asked[0].code, QStringLiteral("host-unreachable"));
    EXPECT_EQ(asked[0].words, QStringLiteral("cannot reach ") + QString::fromUtf8(kBad));
    // All five runs report an outcome, and each outcome's byTestButton matches its run's flag.
    ASSERT_EQ(outcomes.size(), logFlags.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].check, QStringLiteral("host"));
        EXPECT_FALSE(outcomes[i].passed);
        EXPECT_EQ(outcomes[i].byTestButton, logFlags[i] == 1);
    }
}

TEST_F(WithSystemResolver, ResolvingNameLogsOnlyForTheTestButton) {
    state.LinkFailCount = 1;
    // A scheduled pass sets the count from 1 back to 0 without printing anything.
    Run(check, kGood, 0);
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(state.LinkFailCount, 0);
    state.Language = 1;
    // Language 1 picks the Chinese form of the pass line, which is printed only because this run
    // is from the button.
    Run(check, kGood, 1);
    EXPECT_EQ(box.text(), QStringLiteral("链接:localhost正常!\r\n"));
    EXPECT_EQ(restarts, 0);
}

// The run log hears every outcome; the check's line is the outcome's, and a scheduled pass says
// none. A failure is a warning for the journal, as the lines that said restart always were.
TEST_F(WithSystemResolver, EveryOutcomeReachesTheRunLogAndOnlyTheSaidOnesMakeALine) {
    std::vector<event::CheckOutcome> heard;
    const auto listening = log.events().Subscribe([&heard](const event::Event& e) {
        if (const auto* outcome = std::get_if<event::CheckOutcome>(&e))
            heard.push_back(*outcome);
    });
    Run(check, kGood, 0);
    Run(check, kBad, 0);
    Run(check, kGood, 1);
    // Three outcomes are heard, but the box gets only two lines, because the scheduled pass is not
    // said.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[0].passed);
    EXPECT_FALSE(heard[0].said);
    EXPECT_FALSE(heard[1].passed);
    EXPECT_EQ(heard[1].severity, event::Severity::Warning);
    EXPECT_TRUE(heard[2].said);
    // Each box line is the outcome's reason followed by a CR LF.
    EXPECT_EQ(box.text(),
              heard[1].reason + QStringLiteral("\r\n") + heard[2].reason + QStringLiteral("\r\n"));
    EXPECT_EQ(heard[2].reason, QStringLiteral("localhost:Link normal!"));
}

TEST_F(WithSystemResolver, ChineseFailureLine) {
    state.Language = 1;
    Run(check, kBad, 0);
    EXPECT_EQ(box.text(), QStringLiteral("链接:") + QString::fromUtf8(kBad) +
                              QStringLiteral("无法访问!系统将稍后重启\r\n"));
}

struct FailCase {
    const char* name;
    std::uint8_t before;
    std::uint8_t after;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class HostCheckSecondFailure : public WithSystemResolver,
                               public ::testing::WithParamInterface<FailCase> {};

// A lost video card keeps its state, so the tick keeps sending its reset every second.
TEST_P(HostCheckSecondFailure, RestartsAndNeverOverwritesALostCard) {
    // The count starts at 1, so this failure is the second in a row and asks for a restart
    // whatever the state before it.
    state.State = GetParam().before;
    state.LinkFailCount = 1;
    Run(check, kBad, 0);
    EXPECT_EQ(state.State, GetParam().after);
    EXPECT_EQ(restarts, 1);
}

INSTANTIATE_TEST_SUITE_P(States, HostCheckSecondFailure,
                         ::testing::Values(FailCase{"normal", StateNormal, StateHostLost},
                                           FailCase{"appStopped", StateAppStopped, StateHostLost},
                                           FailCase{"cardLost", StateCardLost, StateCardLost}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PassCase {
    const char* name;
    std::uint8_t before;
    std::uint8_t after;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class HostCheckPass : public WithSystemResolver, public ::testing::WithParamInterface<PassCase> {};

TEST_P(HostCheckPass, OnlyTheHostLostStateIsCleared) {
    // A pass sets only the host-lost state back to normal; app-stopped and card-lost stay as they
    // were.
    state.State = GetParam().before;
    Run(check, kGood, 0);
    EXPECT_EQ(state.State, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(States, HostCheckPass,
                         ::testing::Values(PassCase{"appStopped", StateAppStopped, StateAppStopped},
                                           PassCase{"hostLost", StateHostLost, StateNormal},
                                           PassCase{"cardLost", StateCardLost, StateCardLost}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WithSystemResolver, EmptyHostNameAsksNothingAndChangesNothing) {
    state.LinkFailCount = 1;
    state.State = StateHostLost;
    // With an empty name the check still calls done, but it changes nothing and prints nothing,
    // even for the button.
    Run(check, "", 1);
    EXPECT_EQ(state.LinkFailCount, 1);
    EXPECT_EQ(state.State, StateHostLost);
    EXPECT_EQ(box.text(), QString());
}

TEST_F(WithSystemResolver, FailureCountStopsAt255) {
    state.LinkFailCount = 254;
    // The count goes from 254 to 255 and then stays at 255 rather than wrapping to 0, so both
    // failures still ask for a restart.
    Run(check, kBad, 0);
    Run(check, kBad, 0);
    EXPECT_EQ(state.LinkFailCount, 255);
    EXPECT_EQ(restarts, 2);
}

// A resolver that answers only when told: a stalled system resolver.
class HeldResolver : public platform::HostResolver {
public:
    // Ids start at 1 because of the pre-increment, and each callback is held under its id until
    // AnswerAll.
    int Lookup(const QString&, std::function<void(bool)> done) override {
        pending[++last] = std::move(done);
        return last;
    }
    void Abandon(int id) override { abandoned.push_back(id); }
    void AnswerAll(bool resolved) {
        // Calling callbacks after the check has given up is how the late-answer test feeds in its
        // stale result.
        for (auto& [id, done] : pending)
            done(resolved);
        pending.clear();
    }

    std::map<int, std::function<void(bool)>> pending;
    std::vector<int> abandoned;
    int last = 0;
};

TEST_F(HostCheckFixture, StalledLookupCountsAsAFailureAtTheLimitAndItsLateAnswerIsIgnored) {
    HeldResolver resolver;
    HostCheck check(state, log, resolver, 200ms);
    Listen(check);
    state.HttpName = QStringLiteral("slow.example");
    state.LinkFailCount = 1;
    bool done = false;
    check.CheckLink(0, [&] { done = true; });
    // CheckLink returns before the resolver answers; done comes later from the 200 ms limit.
    EXPECT_FALSE(done) << "the check must not wait for the resolver";
    ASSERT_TRUE(WaitUntil([&] { return done; }, 5s));
    // The only lookup, id 1, is abandoned at the limit, and the count goes from 1 to 2, so the
    // state becomes host lost and one restart is asked.
    EXPECT_EQ(resolver.abandoned, std::vector<int>{1});
    EXPECT_EQ(state.LinkFailCount, 2);
    EXPECT_EQ(state.State, StateHostLost);
    EXPECT_EQ(restarts, 1);

    // The late true answer must not undo the failure already counted.
    resolver.AnswerAll(true);
    EXPECT_EQ(state.LinkFailCount, 2) << "a late answer changed the outcome";
    EXPECT_EQ(state.State, StateHostLost);
}

TEST_F(HostCheckFixture, AnswerWithinTheLimitIsTaken) {
    HeldResolver resolver;
    HostCheck check(state, log, resolver, 10s);
    Listen(check);
    state.HttpName = QStringLiteral("pool.example");
    state.State = StateHostLost;
    bool done = false;
    check.CheckLink(0, [&] { done = true; });
    // The answer comes long before the 10 s limit and done runs inside AnswerAll, so the pass
    // clears host lost and nothing is abandoned.
    resolver.AnswerAll(true);
    EXPECT_TRUE(done);
    EXPECT_EQ(state.State, StateNormal);
    EXPECT_TRUE(resolver.abandoned.empty());
}

} // namespace
