/*
 * Adds a heartbeat-file check to a running supervised program through the check list alone, then
 * follows it through scheduled ticks. On a failed run the check records its own state code, writes
 * its message to the run log and reports the outcome. Only on scheduled runs does it also ask for
 * a restart whose reason carries that message. The test checks that the failure waits for the
 * check's own second and that exactly one reset arrives, with that reason.
 */
#include "checks/Check.h"
#include "checks/CheckList.h"
#include "checks/CheckOutcome.h"
#include "support/SupervisedClient.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A check of the kind the next ones are, added through the seam alone: a mining program's
// heartbeat file must exist. Its state code is its own; nothing else in the program names it.
constexpr StateCode kStateBeatMissing = 7;

class HeartbeatFileCheck final : public Check {
public:
    HeartbeatFileCheck(MonitorState& state, RunLog& log, QString path)
        : state_(state), log_(log), path_(std::move(path)) {}

    QString id() const override { return QStringLiteral("heartbeat"); }
    QStringList settings() const override { return {QStringLiteral("HeartbeatFile")}; }
    // The test relies on second 50 (20 + 30) being a run and second 49 not, so a missing file
    // shows only on this schedule's seconds.
    CheckSchedule schedule() const override { return {30, 20}; }
    void RunScheduled() override { run(false); }
    void RunNow(std::function<void()> done) override {
        run(true);
        if (done)
            done();
    }

private:
    void run(bool byTestButton) {
        if (QFileInfo::exists(path_)) {
            // Only its own code is cleared, so a state that something else set stays as it was.
            if (state_.State == kStateBeatMissing)
                state_.State = StateNormal;
            Report(true, byTestButton, path_, event::Severity::Info);
            return;
        }
        const QString message = QStringLiteral("No heartbeat file: ") + path_;
        EnterFailedState(state_, kStateBeatMissing);
        log_.WriteLog(message);
        Report(false, byTestButton, message, event::Severity::Error);
        // A run from the Test button reports the failure but never asks for a restart.
        if (!byTestButton)
            AskRestart({event::ResetAsk::Check, QStringLiteral("heartbeat-missing"), message});
    }

    MonitorState& state_;
    RunLog& log_;
    QString path_;
};

struct ExampleCheck : ::testing::Test, SupervisedClient {};

TEST_F(ExampleCheck, ListedInTheProgramItFailsOnItsOwnSecondAndItsResetCarriesItsReason) {
    Make();
    StartLinked();
    const QString beat = home.file(QStringLiteral("miner.beat"));
    home.write(QStringLiteral("miner.beat"), "alive\n");
    app->parts().checks.list->Add(
        std::make_unique<HeartbeatFileCheck>(app->state(), app->runLog(), beat));

    // With the file present, the run at second 20 passes and asks nothing.
    TickAt(20);
    EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(300))) << "the file is there";
    QFile::remove(beat);
    TickAt(49);
    EXPECT_FALSE(ResetArrives(std::chrono::milliseconds(300))) << "not its second";
    EXPECT_EQ(app->state().State, StateNormal);
    TickAt(50);
    ASSERT_TRUE(ResetArrives()) << runLog().toStdString();
    EXPECT_EQ(app->state().State, kStateBeatMissing);
    EXPECT_TRUE(runLog().contains(QStringLiteral("] : No heartbeat file: ") + beat))
        << runLog().toStdString();

    const QList<HistoryRecord> resets = this->resets();
    ASSERT_EQ(resets.size(), 1);
    EXPECT_TRUE(resets[0].isSentReset());
    EXPECT_EQ(resets[0].reason.asked, event::ResetAsk::Check);
    EXPECT_EQ(resets[0].reason.code, QStringLiteral("heartbeat-missing"));
    EXPECT_EQ(resets[0].reason.words, QStringLiteral("No heartbeat file: ") + beat);
}

} // namespace
