#pragma once

#include "checks/Check.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "platform/HostResolver.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// The host check: HttpName must resolve; the second scheduled failure in a row asks for the
// restart. The Test button only shows the outcome: it counts nothing and resets nothing.
//
// The lookup runs off the user-interface thread and its outcome is applied when it ends; a
// lookup that takes longer than the limit counts as a failure, so a stalled resolver can
// neither hold the feed nor hide a lost network.
class HostCheck final : public Check {
public:
    static constexpr std::chrono::milliseconds kLookupLimit{10000};
    // Second 50 of every two minutes.
    static constexpr CheckSchedule kSchedule{120, 50};

    HostCheck(MonitorState& state, RunLog& log, platform::HostResolver& resolver,
              std::chrono::milliseconds lookupLimit = kLookupLimit);

    // Log flag 1 = the Test button, 0 = the scheduled check. `done` runs once the outcome is
    // applied (at once when HttpName is empty).
    void CheckLink(std::uint8_t logFlag, std::function<void()> done = {});
    // -1 when HttpName resolved within the limit, 0 when it did not.
    void ResolveHost(std::function<void(int resolved)> done);

    QString id() const override { return QStringLiteral("host"); }
    QStringList settings() const override { return {QStringLiteral("HttpName")}; }
    CheckSchedule schedule() const override { return kSchedule; }
    void RunScheduled() override { CheckLink(0); }
    void RunNow(std::function<void()> done = {}) override { CheckLink(1, std::move(done)); }

private:
    MonitorState& state_;
    platform::HostResolver& resolver_;
    std::chrono::milliseconds lookupLimit_;
    QObject timers_; // limit timers die with the check
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
