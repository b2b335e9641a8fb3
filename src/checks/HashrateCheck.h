#pragma once

#include "checks/Check.h"
#include "checks/HashrateReading.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QNetworkReply;

// Where the miner serves its figures, as brindlecove.ini gives it. No URL: the check is off.
struct HashrateSettings {
    QString url;     // http only
    QString pointer; // RFC 6901; empty: the whole answer
    QString minimum; // empty: any hashrate above 0
    int failures = 3;
    QString token; // sent as a bearer token, never written anywhere
};

// The miner's hashrate: every minute its HTTP answer is fetched and the value the pointer names
// must reach the minimum. That many failures in a row ask for the restart; a good answer starts
// the count again.
//
// The fetch runs on the event loop it is made on and never waits there: a miner whose port
// accepts and never answers costs the feed nothing, and the limit ends the fetch as a failure.
class HashrateCheck final : public Check {
public:
    static constexpr std::chrono::milliseconds kFetchLimit{10000};
    static constexpr qint64 kMostRead = 1024 * 1024;
    // Second 40 of every minute, clear of the window check's 55 and the host check's 50.
    static constexpr CheckSchedule kSchedule{60, 40};

    using SettingsSource = std::function<HashrateSettings()>;

    HashrateCheck(MonitorState& state, RunLog& log, SettingsSource settings,
                  std::chrono::milliseconds fetchLimit = kFetchLimit);
    ~HashrateCheck() override;

    QString id() const override { return QStringLiteral("hashrate"); }
    QStringList settings() const override {
        return {QStringLiteral("MinerUrl"), QStringLiteral("MinerValue"),
                QStringLiteral("MinerMinimum"), QStringLiteral("MinerFailures"),
                QStringLiteral("MinerToken")};
    }
    CheckSchedule schedule() const override { return kSchedule; }
    void RunScheduled() override { Fetch(false, {}); }
    // A test counts as the scheduled run does: it is the same question to the miner.
    void RunNow(std::function<void()> done = {}) override { Fetch(true, std::move(done)); }

    // The miner restarted: the count starts again, and while held a failure is not counted.
    void HoldCount(bool held) override {
        failures_ = 0;
        held_ = held;
    }

    int failuresInARow() const { return failures_; }
    bool fetching() const { return running_ != nullptr; }

private:
    struct Fetching;
    void Fetch(bool byTestButton, std::function<void()> done);
    void Finish(const std::shared_ptr<Fetching>& fetching, const QString& failure,
                const HashrateReading& reading);

    MonitorState& state_;
    SettingsSource settings_;
    std::chrono::milliseconds fetchLimit_;
    QNetworkAccessManager network_;
    std::shared_ptr<Fetching> running_;
    int failures_ = 0;
    bool held_ = false;
    QString settingProblem_; // the one last said
};
