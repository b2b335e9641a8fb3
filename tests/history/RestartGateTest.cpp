#include "history/RestartGate.h"
#include "HistoryFixtures.h"
#include "core/TimeStamp.h"
#include "platform/linux/LogindReboot.h"
#include "platform/linux/ProcBootInfo.h"
#include "platform/linux/ThreadedSync.h"
#include "support/LinuxFiles.h"
#include "support/LogLines.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace {

// Writes "sync" into the shared list of events; says false when told the disk hangs.
class StandInSync final : public platform::FileSystemSync {
public:
    // Holds a reference to the fixture's events_, which must outlive this object.
    explicit StandInSync(QStringList& events) : events_(events) {}
    // The timeout is ignored; the answer is just the finishes flag.
    bool SyncAll(std::chrono::milliseconds) override {
        events_ << QStringLiteral("sync");
        return finishes;
    }
    // Set false to make the gate take the "not written out in time" path.
    bool finishes = true;

private:
    QStringList& events_;
};

// Keeps each request's answer for the test to give.
class StandInReboot final : public platform::GracefulReboot {
public:
    // Never answers by itself: a test calls asked[i] with an empty string for "accepted" or with
    // an error text for a refusal.
    void Reboot(std::function<void(const QString&)> done) override { asked.append(done); }
    QList<std::function<void(const QString&)>> asked;
};

class RestartGateTest : public ::testing::Test {
public:
    RestartGate& Gate(RestartGate::Settings settings = {}, platform::FileSystemSync* sync = nullptr,
                      platform::GracefulReboot* reboot = nullptr) {
        gate_ = std::make_unique<RestartGate>(
            settings, RestartGate::Services{
                          recorder(), sync ? *sync : sync_, reboot ? *reboot : reboot_,
                          [this] { return now_; }, [this](auto) { SendReset(); },
                          LinesInto(events_, language_, QStringLiteral("log ")),
                          [this](const QString& text, bool alarm) {
                              // QString::arg has no bool overload, so alarm prints as 1 or 0,
                              // giving "status 1 Restart held back: ..." or "status 0 " when
                              // cleared.
                              events_ << QStringLiteral("status %1 %2").arg(alarm).arg(text);
                          },
                          [this] { return language_; },
                          [] {
                              // Board link that ends up in each sent record's board.link.
                              return BoardLink{QStringLiteral("HID"), QStringLiteral("1.2")};
                          }});
        return *gate_;
    }

    // Built lazily on first use, so a test may replace history_ or recorder_ before the first
    // Gate() call and the recorder picks up the replacement.
    HistoryRecorder& recorder() {
        if (!recorder_)
            recorder_ = std::make_unique<HistoryRecorder>(
                history_, boot_, [this] { return now_; },
                LinesInto(events_, language_, QStringLiteral("log ")));
        return *recorder_;
    }

    // The board's view: what of the history is on the disk when the byte arrives.
    void SendReset() {
        // Reading the disk here, rather than counting in memory, proves the record was written
        // before the byte; with an unreadable history the count is 0.
        QList<HistoryRecord> onDisk;
        ResetHistory(folder_.path(), LinuxFiles()).Read(&onDisk, nullptr);
        events_ << QStringLiteral("reset, %1 records on disk").arg(onDisk.size());
    }

    // Two resets by checks, recorded while the clock stood this far ahead of now.
    void EarlierResets(qint64 aheadSeconds) {
        // Helper for setting the clock back: the resets are dated ahead of now_, under kBootB.
        QString error;
        // Minutes 0 and 5, so the two resets lie five minutes apart; an ASSERT failure only
        // returns from this helper.
        for (qint64 minute : {0, 5})
            ASSERT_TRUE(history_.Append(
                Reset(qPrintable(now_.addSecs(aheadSeconds + minute * 60).toString(Qt::ISODate)),
                      ResetAsk::Check, kBootB),
                &error))
                << error.toStdString();
    }

    // Fresh read on every call, so it sees what the gate and the test wrote since.
    QList<HistoryRecord> OnDisk() const {
        QList<HistoryRecord> records;
        ResetHistory(folder_.path(), LinuxFiles()).Read(&records, nullptr);
        return records;
    }

    // Each "reset, N records on disk" line stands for one byte sent.
    int Resets() const {
        return static_cast<int>(
            events_.filter(QRegularExpression(QStringLiteral("^reset"))).size());
    }

    // Temporary folder holding the reset history file.
    TempHome folder_;
    ProcTree proc_;
    // Boot id source over the fake proc tree; the sent record's bootId in the kinds test comes
    // from here.
    platform::ProcBootInfo boot_{proc_.root()};
    ResetHistory history_{folder_.path(), LinuxFiles()};
    // The only clock the gate and the recorder see; tests move it by hand.
    QDateTime now_ = Utc("2026-12-02T12:00:00Z");
    // Log language index; 1 gives the Chinese text expected in the dry-run test.
    std::uint8_t language_ = 0;
    // Declared before sync_ because sync_ binds to it during member initialisation.
    QStringList events_;
    StandInSync sync_{events_};
    StandInReboot reboot_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<RestartGate> gate_;
};

// The reason most tests send; a Check, so the budget and repeat rules apply to it.
const ResetReason kAppStopped{ResetAsk::Check, QStringLiteral("app-stopped"),
                              QStringLiteral("the window \"miner\" does not answer")};

// Every kind of reset: the record on the disk, then the sync, then the byte.
class RestartGateKinds : public RestartGateTest, public ::testing::WithParamInterface<ResetAsk> {};

// Run once for each ResetAsk: with default settings the byte goes out after the sync, and exactly
// one sent record is already on disk.
TEST_P(RestartGateKinds, RecordOnTheDiskThenSyncThenTheByte) {
    const ResetReason reason{GetParam(), QStringLiteral("code"), QStringLiteral("words")};
    EXPECT_EQ(Gate().Request(reason), RestartGate::Outcome::Sent);
    EXPECT_EQ(events_, (QStringList{"sync", "reset, 1 records on disk"}));
    const QList<HistoryRecord> records = OnDisk();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].isSentReset());
    EXPECT_EQ(records[0].reason.asked, GetParam());
    EXPECT_EQ(records[0].board.link, QStringLiteral("HID"));
    // This is the boot id read through boot_ from the fake proc tree.
    EXPECT_EQ(records[0].bootId, QStringLiteral("11111111-1111-1111-1111-111111111111"));
}

// A dry run logs what it would do in the current language, records a dryRun entry and never syncs
// or sends.
TEST_P(RestartGateKinds, DryRunSaysItRecordsItAndSendsNothing) {
    const ResetReason reason{GetParam(), QStringLiteral("code"), QStringLiteral("words")};
    EXPECT_EQ(Gate({.dryRun = true}).Request(reason), RestartGate::Outcome::DryRun);
    language_ = 1;
    // The second gate runs in language 1 one minute later, so it logs again in Chinese and writes
    // a second record.
    now_ = now_.addSecs(60);
    EXPECT_EQ(Gate({.dryRun = true}).Request(reason), RestartGate::Outcome::DryRun);
    EXPECT_EQ(events_, (QStringList{QStringLiteral("log would restart (dry run): words"),
                                    QStringLiteral("log 将会重启（试运行）：words")}));
    const QList<HistoryRecord> records = OnDisk();
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].dryRun);
    EXPECT_FALSE(records[0].isSentReset());
}

// gtest names allow only letters, digits and underscores, so the dashes in AskName are removed.
INSTANTIATE_TEST_SUITE_P(Asks, RestartGateKinds,
                         ::testing::Values(ResetAsk::Check, ResetAsk::Schedule, ResetAsk::ResetNow,
                                           ResetAsk::TestButton),
                         [](const auto& info) {
                             return std::string(AskName(info.param).remove(u'-').toLatin1());
                         });

// Two counted resets today against a limit of 2: a check is held back with a log line, an alarm
// status and a heldBack record, while Reset now still goes out. After Tick at the moment the 01:00
// reset turns 24 h old, the alarm clears and checks go out again.
TEST_F(RestartGateTest, ASpentBudgetHoldsChecksBackButNotResetNowAndFreesItself) {
    QString error;
    // Two restarts by checks today, one before the last boot.
    ASSERT_TRUE(history_.Append(Reset("2026-12-02T01:00:00Z", ResetAsk::Check, kBootB), &error));
    ASSERT_TRUE(history_.Append(Reset("2026-12-02T05:00:00Z", ResetAsk::Schedule), &error));
    RestartGate& gate = Gate({.maxRestartsPerDay = 2});

    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::HeldBack);
    // The free time is shown in local time, as TimeStampText formats it.
    const QString why =
        QStringLiteral("2 restarts within 24 hours (MaxRestartsPerDay=2), free again at ") +
        TimeStampText(Utc("2026-12-03T01:00:00Z").toLocalTime());
    EXPECT_EQ(events_, (QStringList{QStringLiteral("log restart held back: ") + why +
                                        QStringLiteral(": the window \"miner\" does not answer"),
                                    QStringLiteral("status 1 Restart held back: ") + why}));
    EXPECT_TRUE(OnDisk().last().heldBack);
    EXPECT_EQ(Resets(), 0) << "a held-back check sent the reset";

    events_.clear();
    now_ = now_.addSecs(60);
    EXPECT_EQ(gate.Request({ResetAsk::ResetNow, QStringLiteral("reset-now"),
                            QStringLiteral("Manual Restart!")}),
              RestartGate::Outcome::Sent);
    // 4 records: the two earlier resets, the held-back one and this Reset now.
    EXPECT_EQ(events_, (QStringList{"sync", "reset, 4 records on disk"}));

    // 13:00 the next day the first restart has left the 24 hours.
    events_.clear();
    now_ = Utc("2026-12-03T01:00:00Z");
    gate.Tick();
    // Tick, not a request, clears the alarm once the budget frees.
    EXPECT_EQ(events_, QStringList{QStringLiteral("status 0 ")});
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::Sent);
    EXPECT_EQ(Resets(), 1);
}

// 40 requests one second apart all send the byte, but the history gets a new record only when the
// repeat window has run out.
TEST_F(RestartGateTest, ARepeatedReasonIsRecordedOnceIn30SecondsButSentEveryTime) {
    const ResetReason cardLost{ResetAsk::Check, QStringLiteral("card-lost"),
                               QStringLiteral("3 video cards, 4 before")};
    RestartGate& gate = Gate();
    for (int second = 0; second < 40; ++second, now_ = now_.addSecs(1))
        gate.Request(cardLost);
    EXPECT_EQ(Resets(), 40);
    EXPECT_EQ(OnDisk().size(), 2) << "one record at 0 s and one at 30 s";
}

// With a limit of 1 the first request spends the budget; the next 40 are held back, and the "held
// back" line is logged only at the start of each window.
TEST_F(RestartGateTest, ARepeatedHeldBackReasonIsSaidOnceIn30Seconds) {
    RestartGate& gate = Gate({.maxRestartsPerDay = 1});
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::Sent);
    events_.clear();
    for (int second = 1; second <= 40; ++second) {
        now_ = now_.addSecs(1);
        gate.Request(kAppStopped);
    }
    EXPECT_EQ(Resets(), 0);
    EXPECT_EQ(events_.filter(QStringLiteral("log restart held back")).size(), 2);
    // The one sent reset plus one held-back record for each logged line.
    EXPECT_EQ(OnDisk().size(), 3);
}

// The same reason again this many seconds later: within the repeat window it is sent but not
// recorded again; at the window's end it is a new request.
struct RepeatRow {
    // Row label, printed by PrintTo and used as the test name.
    const char* name;
    // Seconds between the two requests; negative means the clock went back.
    qint64 later;
    // Expected outcome of the second request.
    RestartGate::Outcome second;
    // Records expected on disk after both requests.
    int records;
};

// Without this, gtest prints rows as raw bytes in failure messages.
void PrintTo(const RepeatRow& row, std::ostream* os) {
    *os << row.name;
}

class RestartGateRepeat : public RestartGateTest,
                          public ::testing::WithParamInterface<RepeatRow> {};

// The second request always sends a byte; only whether a second record is written depends on the
// gap.
TEST_P(RestartGateRepeat, TheWindowEndsAfterItsSeconds) {
    RestartGate& gate = Gate();
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::Sent);
    now_ = now_.addSecs(GetParam().later);
    EXPECT_EQ(gate.Request(kAppStopped), GetParam().second);
    EXPECT_EQ(Resets(), 2);
    EXPECT_EQ(OnDisk().size(), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestartGateRepeat,
    ::testing::Values(RepeatRow{"SameSecond", 0, RestartGate::Outcome::Repeat, 1},
                      RepeatRow{"LastSecondOfTheWindow", RestartGate::kRepeatSeconds - 1,
                                RestartGate::Outcome::Repeat, 1},
                      RepeatRow{"WindowOver", RestartGate::kRepeatSeconds,
                                RestartGate::Outcome::Sent, 2},
                      // The clock set back: no way to tell it is the same failure.
                      RepeatRow{"ClockSetBack", -1, RestartGate::Outcome::Sent, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A spent budget holds back what checks and the schedule ask; what a person asks goes out.
struct AskerRow {
    // Row label, printed by PrintTo and used as the test name.
    const char* name;
    // Who asked for the reset: a check, the schedule or a person.
    ResetAsk asked;
    // Outcome expected once the budget is spent.
    RestartGate::Outcome outcome;
};

void PrintTo(const AskerRow& row, std::ostream* os) {
    *os << row.name;
}

class RestartGateSpentBudget : public RestartGateTest,
                               public ::testing::WithParamInterface<AskerRow> {};

// A single 11:00 check reset spends a limit of 1 before the gate is asked.
TEST_P(RestartGateSpentBudget, HoldsBackOnlyWhatNoPersonAsked) {
    QString error;
    ASSERT_TRUE(history_.Append(Reset("2026-12-02T11:00:00Z", ResetAsk::Check), &error));
    const ResetReason reason{GetParam().asked, QStringLiteral("code"), QStringLiteral("words")};
    EXPECT_EQ(Gate({.maxRestartsPerDay = 1}).Request(reason), GetParam().outcome);
    EXPECT_EQ(Resets(), GetParam().outcome == RestartGate::Outcome::Sent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestartGateSpentBudget,
    ::testing::Values(AskerRow{"Check", ResetAsk::Check, RestartGate::Outcome::HeldBack},
                      AskerRow{"Schedule", ResetAsk::Schedule, RestartGate::Outcome::HeldBack},
                      AskerRow{"ResetNow", ResetAsk::ResetNow, RestartGate::Outcome::Sent},
                      AskerRow{"TestButton", ResetAsk::TestButton, RestartGate::Outcome::Sent}),
    [](const auto& info) { return std::string(info.param.name); });

// With gracefulRebootSeconds set, the gate records a graceful entry, asks logind once and waits.
// Checks that fail meanwhile are repeats, and Tick does nothing until 60 s have passed. Then one
// Tick logs and resets; the second Tick shows it resets only once and clears gracefulPending.
TEST_F(RestartGateTest, GracefulAsksLogindFirstAndResetsSSecondsLaterIfStillRunning) {
    RestartGate& gate = Gate({.gracefulRebootSeconds = 60});
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::GracefulAsked);
    EXPECT_EQ(reboot_.asked.size(), 1);
    EXPECT_EQ(events_, QStringList{QStringLiteral(
                           "log asking systemd-logind to reboot; the reset follows in 60 s if the "
                           "PC still runs: the window \"miner\" does not answer")});
    ASSERT_EQ(OnDisk().size(), 1);
    EXPECT_TRUE(OnDisk()[0].graceful);
    // An empty error text means logind accepted the reboot, so the gate keeps waiting.
    reboot_.asked[0](QString()); // logind took it

    events_.clear();
    for (int second = 1; second < 60; ++second) {
        now_ = now_.addSecs(1);
        // Checks that fail meanwhile wait for the same reset.
        EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::Repeat);
        gate.Tick();
    }
    EXPECT_EQ(events_, QStringList{});
    EXPECT_EQ(reboot_.asked.size(), 1);

    now_ = now_.addSecs(1);
    gate.Tick();
    gate.Tick();
    EXPECT_EQ(events_, (QStringList{"log still running 60 s after asking systemd-logind to reboot: "
                                    "resetting",
                                    "sync", "reset, 1 records on disk"}));
    EXPECT_FALSE(gate.gracefulPending());
}

// A refusal answer makes the gate reset at once and log logind's text.
TEST_F(RestartGateTest, ALogindRefusalResetsAtOnce) {
    RestartGate& gate = Gate({.gracefulRebootSeconds = 60});
    gate.Request(kAppStopped);
    events_.clear();
    reboot_.asked[0](QStringLiteral("systemd-logind did not take the reboot: Access denied"));
    EXPECT_EQ(events_, (QStringList{"log systemd-logind did not take the reboot: Access denied; "
                                    "resetting now",
                                    "sync", "reset, 1 records on disk"}));
}

// Reset now while a graceful reboot waits: the byte goes at once with a second record, logind is
// not asked again, and the waiting reset is dropped, so a later Tick sends nothing more.
TEST_F(RestartGateTest, ResetNowSkipsTheGracefulReboot) {
    RestartGate& gate = Gate({.gracefulRebootSeconds = 60});
    gate.Request(kAppStopped);
    events_.clear();
    EXPECT_EQ(gate.Request({ResetAsk::ResetNow, QStringLiteral("reset-now"),
                            QStringLiteral("Manual Restart!")}),
              RestartGate::Outcome::Sent);
    EXPECT_EQ(events_, (QStringList{"sync", "reset, 2 records on disk"}));
    EXPECT_EQ(reboot_.asked.size(), 1);
    now_ = now_.addSecs(120);
    gate.Tick();
    EXPECT_EQ(Resets(), 1) << "the graceful reset went out after Reset now had";
}

// Switching on dry run after logind was asked drops the pending reset, so the Tick at 60 s sends
// nothing.
TEST_F(RestartGateTest, TurningTheDryRunOnDropsAWaitingGracefulReset) {
    RestartGate& gate = Gate({.gracefulRebootSeconds = 60});
    gate.Request(kAppStopped);
    gate.setSettings({.dryRun = true, .gracefulRebootSeconds = 60});
    now_ = now_.addSecs(60);
    gate.Tick();
    EXPECT_EQ(Resets(), 0);
}

TEST_F(RestartGateTest, DryRunNeverAsksLogind) {
    Gate({.dryRun = true, .gracefulRebootSeconds = 60}).Request(kAppStopped);
    EXPECT_TRUE(reboot_.asked.isEmpty());
    EXPECT_EQ(Resets(), 0);
}

// A sync that reports false delays nothing: the gate logs and sends the byte anyway.
TEST_F(RestartGateTest, ASyncThatDoesNotFinishStillLetsTheResetGo) {
    sync_.finishes = false;
    Gate().Request(kAppStopped);
    EXPECT_EQ(events_, (QStringList{"sync",
                                    "log the file systems were not written out in time; "
                                    "resetting anyway",
                                    "reset, 1 records on disk"}));
}

// The recorder writes to a path that does not exist: one error log naming it, then sync and reset;
// the fixture's history_ stays empty, hence 0 records on disk.
TEST_F(RestartGateTest, AHistoryThatCannotBeWrittenStillLetsTheResetGo) {
    ResetHistory nowhere(folder_.file(QStringLiteral("gone")), LinuxFiles());
    recorder_ = std::make_unique<HistoryRecorder>(
        nowhere, boot_, [this] { return now_; },
        LinesInto(events_, language_, QStringLiteral("log ")));
    Gate().Request(kAppStopped);
    ASSERT_EQ(events_.size(), 3) << events_.join(u'\n').toStdString();
    EXPECT_TRUE(events_[0].startsWith(QStringLiteral("log Reset history: ") + nowhere.filePath()));
    EXPECT_EQ(events_.mid(1), (QStringList{"sync", "reset, 0 records on disk"}));
}

// MaxRestartsPerDay=2 while the history cannot be kept or the clock stands behind it: four
// failed checks a minute apart never send more than the budget allows.
struct BudgetBypassRow {
    // Row label, printed by PrintTo and used as the test name.
    const char* name;
    // Runs before the gate is built, to break the history or set the clock back.
    std::function<void(RestartGateTest&)> before;
    // How many of the four requests may send the byte.
    int sent;
    // Text every held-back log line must contain.
    const char* heldBackWhy;
};

void PrintTo(const BudgetBypassRow& row, std::ostream* os) {
    *os << row.name;
}

class RestartGateBudget : public RestartGateTest,
                          public ::testing::WithParamInterface<BudgetBypassRow> {};

// Four failed checks a minute apart against a limit of 2; the alarm status must show exactly when
// something was held back.
TEST_P(RestartGateBudget, NoMoreResetsThanTheBudgetGoOut) {
    const BudgetBypassRow& row = GetParam();
    row.before(*this);
    RestartGate& gate = Gate({.maxRestartsPerDay = 2});
    int sent = 0;
    for (int minute = 0; minute < 4; ++minute, now_ = now_.addSecs(60))
        if (gate.Request(kAppStopped) == RestartGate::Outcome::Sent)
            ++sent;
    EXPECT_EQ(sent, row.sent) << events_.join(u'\n').toStdString();
    EXPECT_EQ(Resets(), row.sent);
    const QStringList heldBack = events_.filter(QStringLiteral("log restart held back: "));
    EXPECT_EQ(heldBack.size(), 4 - row.sent);
    for (const QString& line : heldBack) {
        EXPECT_TRUE(line.contains(QString::fromLatin1(row.heldBackWhy))) << line.toStdString();
    }
    EXPECT_EQ(events_.filter(QStringLiteral("status 1 Restart held back: ")).isEmpty(),
              row.sent == 4);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestartGateBudget,
    ::testing::Values(
        // A folder by the file's name: the earlier runs' resets cannot be counted at all.
        BudgetBypassRow{"HistoryIsAFolder",
                        [](RestartGateTest& t) {
                            // A folder where the history file goes makes reads fail, so every
                            // check is held back rather than trusting an unknown count.
                            QDir().mkpath(t.folder_.file(QStringLiteral("ResetHistory.jsonl")));
                        },
                        0,
                        "the reset history cannot be read, so MaxRestartsPerDay=2 cannot be kept"},
        // Read as empty, never written: this run's resets are counted in memory.
        BudgetBypassRow{"HistoryCannotBeWritten",
                        [](RestartGateTest& t) {
                            // Swaps history_ before the lazy recorder is built, so the recorder
                            // writes to the missing path too.
                            t.history_ =
                                ResetHistory(t.folder_.file(QStringLiteral("gone")), LinuxFiles());
                        },
                        2, "2 restarts within 24 hours"},
        BudgetBypassRow{"ClockSetBack3Hours", [](RestartGateTest& t) { t.EarlierResets(3 * 3600); },
                        0, "2 restarts within 24 hours"},
        BudgetBypassRow{"ClockSetBack1Day", [](RestartGateTest& t) { t.EarlierResets(86400); }, 0,
                        "2 restarts within 24 hours"},
        BudgetBypassRow{"ClockSetBack30Days",
                        [](RestartGateTest& t) { t.EarlierResets(30 * 86400); }, 0,
                        "2 restarts within 24 hours"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two resets recorded while the clock stood a year ahead: held back for a day, not a year.
TEST_F(RestartGateTest, ResetsDatedAYearAheadFreeTheBudgetADayLater) {
    // Two resets dated a year ahead: the budget frees 24 h after now, not after their dates.
    EarlierResets(365 * 86400);
    RestartGate& gate = Gate({.maxRestartsPerDay = 2});
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::HeldBack);
    EXPECT_EQ(events_
                  .filter(QStringLiteral("free again at ") +
                          TimeStampText(now_.addSecs(86400).toLocalTime()))
                  .size(),
              2)
        << events_.join(u'\n').toStdString();

    events_.clear();
    // One second past that day: Tick clears the alarm and the next check goes out.
    now_ = now_.addSecs(86400 + 1);
    gate.Tick();
    EXPECT_EQ(events_, QStringList{QStringLiteral("status 0 ")});
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::Sent);
    EXPECT_EQ(Resets(), 1);
}

// While the history is a folder, each of three checks is held back, yet the read failure and the
// write failure are each logged only once. Once the folder is gone and a reset of 11:00 is
// appended, Tick reads it and keeps the limit of 1 spent until 11:00:01 the next day.
TEST_F(RestartGateTest, AnUnreadableHistoryIsSaidOnceAndItsBudgetCountsOnceItReads) {
    const QString path = folder_.file(QStringLiteral("ResetHistory.jsonl"));
    QDir().mkpath(path);
    RestartGate& gate = Gate({.maxRestartsPerDay = 1});
    for (int minute = 0; minute < 3; ++minute, now_ = now_.addSecs(60))
        EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::HeldBack);
    // The read and the write each fail once as often as asked: each said once.
    QStringList said = events_.filter(QStringLiteral("log Reset history: ") + path);
    // One line for the read failure and one for the write failure.
    EXPECT_EQ(said.size(), 2) << events_.join(u'\n').toStdString();
    said.removeDuplicates();
    // The two lines differ, so neither failure was logged twice.
    EXPECT_EQ(said.size(), 2);

    // The folder gone and one reset of today in its place: the budget of one is spent by it.
    QDir(path).removeRecursively();
    QString error;
    ASSERT_TRUE(history_.Append(Reset("2026-12-02T11:00:00Z", ResetAsk::Check, kBootB), &error));
    events_.clear();
    gate.Tick();
    // No "status 0" line: the budget is still spent.
    EXPECT_TRUE(events_.isEmpty()) << "the budget is still spent";
    now_ = Utc("2026-12-03T11:00:01Z");
    gate.Tick();
    EXPECT_EQ(events_, QStringList{QStringLiteral("status 0 ")});
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::Sent);
}

// The real sync path with a stand-in for the kernel's sync().
TEST_F(RestartGateTest, TheResetWaitsForASyncThatReturns) {
    // The real ThreadedSync runs this function in place of the kernel's sync(); the reset sender
    // checks whether it had finished.
    std::atomic<bool> synced{false};
    platform::ThreadedSync sync([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        synced = true;
    });
    bool syncedBeforeByte = false;
    gate_ = std::make_unique<RestartGate>(
        RestartGate::Settings{},
        RestartGate::Services{recorder(), sync, reboot_, [this] { return now_; },
                              [&](auto) { syncedBeforeByte = synced; }, [](const event::Event&) {},
                              [](const QString&, bool) {}, [] { return std::uint8_t{0}; },
                              [] { return BoardLink{}; }});
    gate_->Request(kAppStopped);
    // The 300 ms sync finished before the byte went out.
    EXPECT_TRUE(syncedBeforeByte);
}

TEST_F(RestartGateTest, TheResetGoesOutWhileAHungSyncStillHangs) {
    // The sync function blocks on this latch until the test releases it, so it hangs during the
    // whole request.
    std::latch release(1);
    std::atomic<bool> hanging{true};
    {
        platform::ThreadedSync sync([&] {
            release.wait();
            hanging = false;
        });
        bool stillHanging = false;
        // The reset sender notes whether the sync was still blocked when the byte went out.
        gate_ = std::make_unique<RestartGate>(
            RestartGate::Settings{},
            RestartGate::Services{recorder(), sync, reboot_, [this] { return now_; },
                                  [&](auto) { stillHanging = hanging; }, [](const event::Event&) {},
                                  [](const QString&, bool) {}, [] { return std::uint8_t{0}; },
                                  [] { return BoardLink{}; }});
        gate_->Request(kAppStopped);
        EXPECT_TRUE(stillHanging) << "the reset waited for the hung sync";
        // The gate holds a reference to sync, so it is destroyed before sync leaves this scope.
        gate_.reset();
    }
    // The sync thread still refers to release and hanging, so the test releases it and waits for
    // it to finish before they go away.
    release.count_down();
    while (hanging)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// logind on a private bus: the reset follows after S seconds only when the reboot does not stop
// the client first.
class RestartGateOnABus : public RestartGateTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(logind_.Start(bus_.address()));
    }
    // Pumps the Qt event loop for up to 20 s until logind sees a call, then a little longer so the
    // answer reaches the gate.
    void WaitForCall() {
        QDeadlineTimer deadline(20000);
        while (logind_.calls.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Let the answer come back too.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    PrivateBus bus_;
    StandInLogind logind_;
};

// The real LogindReboot makes one call; since the process stays up, Tick at 30 s sends the reset.
TEST_F(RestartGateOnABus, TheResetFollowsWhenThePcStillRuns) {
    platform::LogindReboot reboot(bus_.address());
    RestartGate& gate = Gate({.gracefulRebootSeconds = 30}, nullptr, &reboot);
    EXPECT_EQ(gate.Request(kAppStopped), RestartGate::Outcome::GracefulAsked);
    WaitForCall();
    EXPECT_EQ(logind_.calls, QList<bool>{false});
    EXPECT_EQ(Resets(), 0);
    now_ = now_.addSecs(30);
    gate.Tick();
    EXPECT_EQ(Resets(), 1);
}

TEST_F(RestartGateOnABus, NoResetWhenTheRebootStopsTheClient) {
    platform::LogindReboot reboot(bus_.address());
    RestartGate& gate = Gate({.gracefulRebootSeconds = 30}, nullptr, &reboot);
    // The reboot stops the client: its shutdown takes the gate down with it.
    logind_.onReboot = [this] {
        recorder().RecordEnd();
        gate_.reset();
    };
    gate.Request(kAppStopped);
    WaitForCall();
    EXPECT_EQ(logind_.calls.size(), 1);
    EXPECT_FALSE(gate_);
    EXPECT_EQ(Resets(), 0);
    EXPECT_EQ(OnDisk().last().kind, HistoryKind::End);
}

// A bus with no logind: the call fails, the refusal is logged once and the reset goes out at once.
TEST_F(RestartGateOnABus, NoLogindResetsAtOnce) {
    PrivateBus emptyBus;
    platform::LogindReboot reboot(emptyBus.address());
    Gate({.gracefulRebootSeconds = 30}, nullptr, &reboot).Request(kAppStopped);
    QDeadlineTimer deadline(20000);
    while (Resets() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Resets(), 1);
    EXPECT_EQ(events_.filter(QStringLiteral("log systemd-logind did not take the reboot: ")).size(),
              1)
        << events_.join(u'\n').toStdString();
}

} // namespace
