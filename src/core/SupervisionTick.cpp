#include "core/SupervisionTick.h"

#include "core/Language.h"

SupervisionTick::SupervisionTick(MonitorState& state, RunLog& log, ResetSender& reset, Hooks hooks)
    : state_(state), log_(log), reset_(reset), hooks_(std::move(hooks)) {}

void SupervisionTick::Tick() {
    ++state_.RunSeconds;
    hooks_.RefreshStatus();
    if (state_.State == StateCardLost)
        RequestRestart();
    if (state_.RunSeconds % 60 == 55)
        hooks_.AppCheck(0);
    if (state_.RunSeconds % 120 == 50)
        hooks_.CheckLink(0);

    // 64-bit: a days value from a hand-edited config.inf must not wrap into an early restart.
    const std::int64_t restartAt = std::int64_t{state_.TimedRestartDays} * kSecondsPerDay;
    if (state_.TimedRestartDays > 0 && state_.RunSeconds >= restartAt) {
        log_.WriteLog(Tr(state_, "系统定时自动重启!", "Timed restart system!"));
        RequestRestart();
        hooks_.EndProgram();
    }
}

void SupervisionTick::RequestRestart() {
    reset_.SendResetCommand();
}
