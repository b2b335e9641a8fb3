#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "checks/AppLivenessCheck.h"
#include "checks/HostCheck.h"
#include "history/HistoryRecord.h"
#include "link/SerialPort.h"
#include "support/FakePciTree.h"
#include "support/LinkedClient.h"
#include "support/ProcTree.h"
#include "support/PtyBoard.h"
#include "support/TempHome.h"
#include "support/WritesDone.h"
#include "ui/FrmSerial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr char kReset = char(0xFF);
constexpr char kFeed = char(0x12); // the default time-out, 180 s

bool WaitUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

QList<HistoryRecord> Records(const QByteArray& file) {
    QList<HistoryRecord> records;
    for (const QByteArray& line : file.split('\n'))
        if (const std::optional<HistoryRecord> record = ParseRecordLine(line))
            records << *record;
    return records;
}

// The board's side of a hard reset: it reads the line until the reset byte and, the moment that
// arrives, reads the reset history as the cut power would leave it.
class ResetWitness {
public:
    ResetWitness(PtyBoard& board, QString historyPath) : board_(board), path_(historyPath) {
        thread_ = std::thread([this] { run(); });
    }
    ~ResetWitness() {
        stop_ = true;
        thread_.join();
    }
    bool sawReset() const { return saw_; }
    // The file as it was when the byte arrived; valid once sawReset().
    QByteArray historyAtReset() const { return history_; }

private:
    void run() {
        while (!stop_ && !saw_) {
            if (!board_.receive(1, 50).contains(kReset))
                continue;
            QFile file(path_);
            if (file.open(QIODevice::ReadOnly))
                history_ = file.readAll();
            saw_ = true;
        }
    }

    PtyBoard& board_;
    QString path_;
    QByteArray history_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> saw_{false};
    std::thread thread_;
};

// The restart safety inside the program: the gate between every reset and the board on a
// pseudo-terminal, the history beside RunLog.txt, DRY RUN and the budget on the window.
struct RestartSafetyWiring : ::testing::Test {
    TempHome home;
    FakePciTree pci;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    ProcTree proc; // given to the program only where a test sets procfsRoot
    std::unique_ptr<ClientApp> app;
    std::unique_ptr<FrmSerial> window;
    int ended = 0;

    RestartSafetyWiring() {
        pci.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
        pci.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
    }

    void Make(const ExtraOverrides& options = {}) {
        Environment env;
        env.home = home.path();
        env.language = 0;
        env.serialPorts = board.linkPath();
        env.sysfsRoot = pci.path();
        env.devfsRoot = home.file(QStringLiteral("dev"));
        env.procfsRoot = procfsRoot;
        env.extraOptions = options;
        ClientServices services = LinuxClientServices(env);
        services.endProgram = [this] { ++ended; };
        app = std::make_unique<ClientApp>(env, std::move(services));
        window = std::make_unique<FrmSerial>(*app);
        // The link writes this line right before the byte, in the same call: the history as it
        // stands then is what the board's reset would leave, whatever the thread timing.
        auto* box = window->findChild<QPlainTextEdit*>(QStringLiteral("Text_log"));
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [this, box] {
            if (!atResetLine && box->toPlainText().endsWith(QStringLiteral("System Restart...\n")))
                atResetLine = home.read("ResetHistory.jsonl");
        });
    }
    std::optional<QByteArray> atResetLine;
    QString procfsRoot;

    QString historyPath() const { return home.file(QStringLiteral("ResetHistory.jsonl")); }
    QList<HistoryRecord> history() const {
        EXPECT_TRUE(WritesDone(*app));
        return Records(home.read("ResetHistory.jsonl"));
    }
    QString log() const {
        return window->findChild<QPlainTextEdit*>(QStringLiteral("Text_log"))->toPlainText();
    }
    QLabel* label2() const { return window->findChild<QLabel*>(QStringLiteral("Label2")); }
    void click(const char* button) {
        window->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

    void StartLinked() { ::StartLinked(*app, board); }

    // Two failed lookups in a row ask for the restart.
    void FailHostTwice(const std::function<void()>& check) {
        app->settings().setTextHttpName(QStringLiteral("brindlecove-test.invalid"));
        check();
        ASSERT_TRUE(WaitUntil([&] { return app->state().LinkFailCount == 1; }));
        check();
        ASSERT_TRUE(WaitUntil([&] { return app->state().LinkFailCount == 2; }));
    }
};

struct ResetKindRow {
    const char* name;
    std::function<void(RestartSafetyWiring&)> before; // before start-up
    std::function<void(RestartSafetyWiring&)> ask;
    ResetAsk asked;
    const char* code;
    const char* words;
};

void PrintTo(const ResetKindRow& row, std::ostream* os) {
    *os << row.name;
}

class EveryResetKind : public RestartSafetyWiring,
                       public ::testing::WithParamInterface<ResetKindRow> {};

TEST_P(EveryResetKind, RecordIsOnTheDiskWhenTheBoardSeesTheResetByte) {
    const ResetKindRow& row = GetParam();
    Make();
    if (row.before)
        row.before(*this);
    StartLinked();
    ResetWitness witness(board, historyPath());
    row.ask(*this);
    ASSERT_TRUE(WaitUntil([&] { return witness.sawReset(); })) << log().toStdString();

    const QList<HistoryRecord> atReset = Records(witness.historyAtReset());
    ASSERT_FALSE(atReset.isEmpty()) << "nothing on the disk when the byte arrived";
    ASSERT_TRUE(atResetLine.has_value());
    EXPECT_EQ(Records(*atResetLine).size(), atReset.size())
        << "the record is on the disk before the byte goes out";
    const HistoryRecord& record = atReset.last();
    EXPECT_EQ(record.kind, HistoryKind::Reset);
    EXPECT_EQ(record.reason.asked, row.asked);
    EXPECT_EQ(record.reason.code, QString::fromLatin1(row.code));
    EXPECT_EQ(record.reason.words, QString::fromUtf8(row.words));
    EXPECT_EQ(record.board.link, board.linkPath());
    EXPECT_EQ(record.board.version, QStringLiteral("3.0105"));
    EXPECT_TRUE(record.isSentReset());
    EXPECT_FALSE(record.bootId.isEmpty());
    EXPECT_EQ(atReset.first().kind, HistoryKind::Start);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryResetKind,
    ::testing::Values(
        ResetKindRow{"FailedAppCheck", nullptr,
                     [](RestartSafetyWiring& t) {
                         t.app->settings().setTextAppname(QStringLiteral("No such window here"));
                         t.app->parts().checks.appCheck->AppCheck(0);
                     },
                     ResetAsk::Check, "app-stopped", "application stopped: No such window here"},
        ResetKindRow{"UnreachableHost", nullptr,
                     [](RestartSafetyWiring& t) {
                         t.FailHostTwice([&t] { t.app->parts().checks.hostCheck->CheckLink(0); });
                     },
                     ResetAsk::Check, "host-unreachable", "cannot reach brindlecove-test.invalid"},
        ResetKindRow{"LostVideoCard",
                     [](RestartSafetyWiring& t) { t.app->settings().setCheckVideoCard(1); },
                     [](RestartSafetyWiring& t) {
                         t.pci.RemoveDevice(0x02);
                         t.app->SupervisionSecond();
                     },
                     ResetAsk::Check, "card-lost", "a video card was lost, 1 left"},
        ResetKindRow{"Schedule", nullptr,
                     [](RestartSafetyWiring& t) {
                         t.app->state().TimedRestartDays = 2;
                         t.app->state().RunSeconds = 2 * 86400 - 1;
                         t.app->SupervisionSecond();
                         EXPECT_EQ(t.ended, 1) << "the scheduled restart ends the program";
                     },
                     ResetAsk::Schedule, "schedule", "the timed restart every 2 days"},
        ResetKindRow{"ResetNowButton", nullptr, [](RestartSafetyWiring& t) { t.click("Command1"); },
                     ResetAsk::ResetNow, "reset-now", "the Reset now button"}),
    [](const ::testing::TestParamInfo<ResetKindRow>& info) { return info.param.name; });

TEST_F(RestartSafetyWiring, DryRunSaysAndRecordsTheResetSendsNoneAndFeedsOn) {
    Make({{ExtraSettingId::DryRun, QStringLiteral("true")}});
    StartLinked();
    app->settings().setTextAppname(QStringLiteral("No such window here"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - DRY RUN")))
        << window->windowTitle().toStdString();
    EXPECT_TRUE(label2()->text().startsWith(QStringLiteral("DRY RUN · WatchDog Linked!")))
        << label2()->text().toStdString();

    app->parts().checks.appCheck->AppCheck(0);
    ASSERT_TRUE(WaitUntil([&] {
        return log().contains(
            QStringLiteral("would restart (dry run): application stopped: No such window here"));
    })) << log().toStdString();
    click("Command1");
    EXPECT_TRUE(log().contains(QStringLiteral("would restart (dry run): the Reset now button")));

    app->FeedNow();
    const QByteArray line = board.receive(1, 500) + board.receive(8, 700);
    EXPECT_FALSE(line.contains(kReset)) << "a dry run sends no reset";
    EXPECT_TRUE(line.contains(kFeed)) << "the feed goes on";
    EXPECT_FALSE(log().contains(QStringLiteral("System Restart...")));

    const QList<HistoryRecord> records = history();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1].reason.code, QStringLiteral("app-stopped"));
    EXPECT_EQ(records[2].reason.asked, ResetAsk::ResetNow);
    for (const HistoryRecord& record : records.mid(1)) {
        EXPECT_TRUE(record.dryRun);
        EXPECT_FALSE(record.isSentReset());
    }
}

// A reload (SIGHUP) takes "yes" for a switch, and a DryRun it cannot read is a dry run.
TEST_F(RestartSafetyWiring, ADryRunSwitchedOnByAReloadSendsNoResetAndStaysOnWhenUnreadable) {
    Make();
    StartLinked();
    home.write(QStringLiteral("brindlecove.ini"), "DryRun=yes\n");
    app->ReloadSettings();
    EXPECT_TRUE(label2()->text().startsWith(QStringLiteral("DRY RUN")))
        << label2()->text().toStdString();
    home.write(QStringLiteral("brindlecove.ini"), "DryRun=maybe\n");
    app->ReloadSettings();
    EXPECT_TRUE(log().contains(QStringLiteral(
        "Cannot read DryRun=maybe in brindlecove.ini: a switch is true/false, yes/no, on/off or "
        "1/0; DRY RUN: no reset goes out")))
        << log().toStdString();

    click("Command1");
    app->FeedNow();
    const QByteArray line = board.receive(1, 500) + board.receive(8, 700);
    EXPECT_FALSE(line.contains(kReset)) << "the reload's dry run sent a reset";
    EXPECT_TRUE(log().contains(QStringLiteral("would restart (dry run): the Reset now button")));
}

TEST_F(RestartSafetyWiring, DryRunScheduleKeepsTheProgramFeedingAndStartsTheCountAgain) {
    Make({{ExtraSettingId::DryRun, QStringLiteral("true")}});
    StartLinked();
    app->state().TimedRestartDays = 1;
    app->state().RunSeconds = 86399;
    app->SupervisionSecond();
    EXPECT_EQ(ended, 0) << "ending would stop the feed and let the board reset the PC";
    EXPECT_EQ(app->state().RunSeconds, 0);
    app->SupervisionSecond();
    EXPECT_EQ(log().count(QStringLiteral("would restart (dry run): ")), 1) << log().toStdString();
    EXPECT_FALSE(board.receive(1, 300).contains(kReset));
}

TEST_F(RestartSafetyWiring, SpentBudgetHoldsTheCheckBackInRedYetResetNowStillSends) {
    // One restart by a check an hour ago, on an earlier boot: the budget of one is spent.
    HistoryRecord earlier;
    earlier.kind = HistoryKind::Reset;
    earlier.time = QDateTime::currentDateTimeUtc().addSecs(-3600);
    earlier.bootId = QStringLiteral("an-earlier-boot");
    earlier.uptimeSeconds = 500;
    earlier.reason = {ResetAsk::Check, QStringLiteral("app-stopped"), QStringLiteral("Miner")};
    home.write(QStringLiteral("ResetHistory.jsonl"), RecordLine(earlier));
    home.write(QStringLiteral("brindlecove.ini"), "[General]\nMaxRestartsPerDay=1\n");
    Make();
    StartLinked();
    app->settings().setTextAppname(QStringLiteral("No such window here"));

    app->parts().checks.appCheck->AppCheck(0);
    ASSERT_TRUE(WaitUntil([&] {
        return log().contains(QStringLiteral("restart held back: 1 restarts within 24 hours"));
    })) << log().toStdString();
    EXPECT_TRUE(label2()->text().startsWith(
        QStringLiteral("Restart held back: 1 restarts within 24 hours (MaxRestartsPerDay=1)")))
        << label2()->text().toStdString();
    EXPECT_TRUE(label2()->styleSheet().contains(QStringLiteral("red")));
    app->FeedNow();
    const QByteArray line = board.receive(1, 500);
    EXPECT_EQ(line, QByteArray(1, kFeed)) << "held back: the board is fed, not reset";
    ASSERT_TRUE(history().last().heldBack);

    ResetWitness witness(board, historyPath());
    click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return witness.sawReset(); })) << "Reset now always goes out";
    EXPECT_EQ(Records(witness.historyAtReset()).last().reason.asked, ResetAsk::ResetNow);
}

TEST_F(RestartSafetyWiring, PreviousRunLineFollowsTheFirstLineAndTheRunIsRecordedToItsEnd) {
    HistoryRecord start;
    start.kind = HistoryKind::Start;
    start.time = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    start.bootId = QStringLiteral("an-earlier-boot");
    HistoryRecord reset = start;
    reset.kind = HistoryKind::Reset;
    reset.time = start.time.addSecs(3600);
    reset.reason = {ResetAsk::Check, QStringLiteral("app-stopped"),
                    QStringLiteral("application stopped: Miner")};
    home.write(QStringLiteral("ResetHistory.jsonl"), RecordLine(start) + RecordLine(reset));
    Make();
    app->StartUp();

    ASSERT_TRUE(WritesDone(*app));
    const QStringList lines = QString::fromUtf8(home.read("RunLog.txt"))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] : System startup!"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("] : Previous run: the client restarted the PC at "
                                                 "2026-03-04 ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": application stopped: Miner")));

    app->ShutDown();
    app->ShutDown();
    const QList<HistoryRecord> records = history();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[2].kind, HistoryKind::Start);
    EXPECT_EQ(records[3].kind, HistoryKind::End) << "one end record for a clean end";
}

// The boot a record names comes from the /proc the program was given (--procfs).
TEST_F(RestartSafetyWiring, TheRunIsRecordedWithTheBootOfTheProcRootGiven) {
    proc.Boot(QStringLiteral("cccccccc-0000-0000-0000-000000000000"), 4321);
    procfsRoot = proc.root();
    Make();
    app->StartUp();
    const QList<HistoryRecord> records = history();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].bootId, QStringLiteral("cccccccc-0000-0000-0000-000000000000"));
    EXPECT_EQ(records[0].uptimeSeconds, 4321);
}

} // namespace
