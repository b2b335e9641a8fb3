#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "link/SerialPort.h"
#include "link/WatchdogProtocol.h"
#include "support/LinkedClient.h"
#include "support/PtyBoard.h"
#include "support/StandInFileSync.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr char kResetByte = char(0xFF);

std::chrono::steady_clock::time_point SecondsFromNow(int seconds) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// The client in this process without a face, linked to a board on a pseudo-terminal, its files
// through a stand-in that notes every write and flush and can hang like a dead disk.
struct DiskStall : ::testing::Test {
    TempHome home;
    TempHome roots;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    CallLog calls;
    std::shared_ptr<StandInFileSync> files = std::make_shared<StandInFileSync>(calls);
    std::unique_ptr<ClientApp> app;

    ~DiskStall() override {
        files->release();
        app.reset();
    }

    void Make(bool notedSync = false) {
        QDir(roots.path()).mkpath(QStringLiteral("sys"));
        QDir(roots.path()).mkpath(QStringLiteral("dev"));
        Environment env;
        env.home = home.path();
        env.language = 0;
        env.headless = true;
        env.noReport = true;
        env.noAutostart = true;
        env.serialPorts = board.linkPath();
        env.sysfsRoot = roots.file(QStringLiteral("sys"));
        env.devfsRoot = roots.file(QStringLiteral("dev"));
        ClientServices services = LinuxClientServices(env);
        services.files = files;
        if (notedSync)
            services.sync = std::make_unique<NotedSync>(calls);
        app = std::make_unique<ClientApp>(env, std::move(services));
        StartLinked(*app, board);
        ASSERT_TRUE(app->io().Drain(SecondsFromNow(10)));
    }

    QString box() const { return app->runLog().box().text(); }
};

TEST_F(DiskStall, AHungDiskStillLetsTheResetByteOutAndTheLogSaysWhatIsNotOnIt) {
    Make();
    files->hang(); // and never comes back while the byte is awaited
    app->ResetNow();
    EXPECT_TRUE(board.receive(1, 10000).contains(kResetByte));
    EXPECT_TRUE(files->holding()) << "the byte waited for the disk";
    EXPECT_TRUE(box().contains(QStringLiteral("Not yet on the disk, no longer waited for: ")))
        << box().toStdString();
    EXPECT_TRUE(box().contains(QStringLiteral("the reset history"))) << box().toStdString();
    EXPECT_TRUE(box().contains(QStringLiteral("System Restart...")));
}

// The board sees the byte only after the record, the sync and the run log's sync, in that order.
TEST_F(DiskStall, TheRecordTheSyncAndTheLogSyncComeBeforeTheByte) {
    Make(/*notedSync=*/true);
    const qsizetype before = calls.calls().size();
    std::atomic<bool> done{false};
    std::thread witness([&] {
        while (!done) {
            if (board.receive(1, 50).contains(kResetByte)) {
                calls.add(QStringLiteral("byte"));
                return;
            }
        }
    });
    app->ResetNow();
    ASSERT_TRUE(WaitUntil([&] { return calls.calls().contains(QStringLiteral("byte")); }));
    done = true;
    witness.join();

    const QStringList seen = calls.calls().mid(before);
    const QStringList order = {QStringLiteral("write ResetHistory.jsonl"),
                               QStringLiteral("fsync ResetHistory.jsonl"),
                               QStringLiteral("fsync the folder"),
                               QStringLiteral("sync"),
                               QStringLiteral("write RunLog.txt"),
                               QStringLiteral("fsync RunLog.txt"),
                               QStringLiteral("byte")};
    qsizetype at = 0;
    for (const QString& step : order) {
        at = seen.indexOf(step, at);
        ASSERT_GE(at, 0) << step.toStdString() << " missing or out of order in "
                         << seen.join(QStringLiteral(", ")).toStdString();
    }
}

// A write that stalls holds the writes' thread only: the feed goes on every tick, and what the
// full queue could not take is said once it has drained.
TEST_F(DiskStall, AStalledRunLogWriteDoesNotStopTheFeed) {
    Make();
    files->hang(QStringLiteral("RunLog.txt"));
    for (int tick = 0; tick < 3; ++tick) {
        app->runLog().WriteLog(QStringLiteral("line %1").arg(tick));
        app->FeedNow();
        const QByteArray got = board.receive(1, 2000);
        ASSERT_FALSE(got.isEmpty()) << "no feed at tick " << tick;
        EXPECT_TRUE(protocol::IsFeedByte(static_cast<std::uint8_t>(got.back())));
    }
    EXPECT_TRUE(files->holding());
    for (std::size_t line = 0; line < IoWorker::kQueueLimit + 10; ++line)
        app->runLog().WriteLog(QStringLiteral("flood"));
    app->FeedNow();
    EXPECT_FALSE(board.receive(1, 2000).isEmpty()) << "no feed behind a full queue";

    files->release();
    ASSERT_TRUE(app->io().Drain(SecondsFromNow(10)));
    app->runLog().Poll();
    app->runLog().Poll();
    EXPECT_EQ(box().count(QStringLiteral("writes were dropped")), 1) << box().toStdString();
}

} // namespace
