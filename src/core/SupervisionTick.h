#pragma once

#include "core/CheckSchedule.h"
#include "core/Events.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/RunMode.h"

#include <cstdint>
#include <functional>
#include <vector>

// The once-a-second supervision tick (Timer2): the listed checks on their own seconds, the
// display, and the scheduled restart.
class SupervisionTick {
public:
    struct Hooks {
        std::function<void()> RefreshStatus; // the run-time display and the language texts
        // The scheduled restart's request, with its own reason.
        std::function<void(const event::ResetReason&)> RequestRestart;
        std::function<void()>
            EndProgram; // at once, without the shutdown; never returns in the program
    };

    static constexpr std::int32_t kSecondsPerDay = 24 * 3600;

    // `checks` run in their order on the ticks their schedules name; the list may grow later.
    // A keepalive run counts its seconds and refreshes the display, nothing more.
    SupervisionTick(MonitorState& state, RunLog& log, const std::vector<ScheduledCheck*>& checks,
                    Hooks hooks, RunMode mode = RunMode::Watch);

    void Tick();

private:
    MonitorState& state_;
    RunLog& log_;
    const std::vector<ScheduledCheck*>& checks_;
    Hooks hooks_;
    RunMode mode_;
};
