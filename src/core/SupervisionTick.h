#pragma once

#include "core/MonitorState.h"
#include "core/ResetSender.h"
#include "core/RunLog.h"

#include <cstdint>
#include <functional>

// The once-a-second supervision tick (Timer2) and the one way a failed check asks the board to
// restart the PC.
class SupervisionTick {
public:
    struct Hooks {
        std::function<void()> RefreshStatus;                 // runs the video card watch first
        std::function<void(std::uint8_t logFlag)> AppCheck;  // starts the application check
        std::function<void(std::uint8_t logFlag)> CheckLink; // starts the host check
        std::function<void()>
            EndProgram; // at once, without the shutdown; never returns in the program
    };

    static constexpr std::int32_t kSecondsPerDay = 24 * 3600;

    SupervisionTick(MonitorState& state, RunLog& log, ResetSender& reset, Hooks hooks);

    void Tick();
    void RequestRestart();

private:
    MonitorState& state_;
    RunLog& log_;
    ResetSender& reset_;
    Hooks hooks_;
};
