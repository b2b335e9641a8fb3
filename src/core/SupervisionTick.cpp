#include "core/SupervisionTick.h"

#include "core/Language.h"

SupervisionTick::SupervisionTick(MonitorState& state, RunLog& log,
                                 const std::vector<ScheduledCheck*>& checks, Hooks hooks,
                                 RunMode mode)
    : state_(state), log_(log), checks_(checks), hooks_(std::move(hooks)), mode_(mode) {}

void SupervisionTick::Tick() {
    ++state_.RunSeconds;
    if (mode_ == RunMode::Keepalive) {
        hooks_.RefreshStatus();
        return;
    }
    for (ScheduledCheck* check : checks_) {
        if (check->schedule().DueAt(state_.RunSeconds))
            check->RunScheduled();
    }
    hooks_.RefreshStatus();

    // 64-bit: a days value from a hand-edited config.inf must not wrap into an early restart.
    const std::int64_t restartAt = std::int64_t{state_.TimedRestartDays} * kSecondsPerDay;
    if (state_.TimedRestartDays > 0 && state_.RunSeconds >= restartAt) {
        log_.Write(event::Note{event::LineId::TimedRestart, {}});
        hooks_.RequestRestart({event::ResetAsk::Schedule, QStringLiteral("schedule"),
                               Tr(state_, "每 %1 天定时重启", "the timed restart every %1 days")
                                   .arg(state_.TimedRestartDays)});
        hooks_.EndProgram();
    }
}
