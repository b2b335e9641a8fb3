#pragma once

#include <cstdint>

// When the supervision tick runs a check: on every tick where RunSeconds % every == at.
struct CheckSchedule {
    std::int32_t every = 1;
    std::int32_t at = 0;

    bool DueAt(std::int32_t runSeconds) const { return every > 0 && runSeconds % every == at; }
};

// What the supervision tick runs on its seconds; the checks under src/checks are these.
class ScheduledCheck {
public:
    virtual ~ScheduledCheck() = default;

    virtual CheckSchedule schedule() const = 0;
    // The tick's run: a failure is logged and asks for the restart it calls for.
    virtual void RunScheduled() = 0;
};
