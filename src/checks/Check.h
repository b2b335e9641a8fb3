#pragma once

#include "core/CheckSchedule.h"
#include "core/Events.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// One supervision check: its id, the settings it reads, its seconds on the tick, a run for its
// Test button, and what it found as an event. A failure that calls for a restart asks for it with
// its own reason, so nobody has to guess afterwards why a reset went out.
class Check : public ScheduledCheck {
public:
    // Where outcomes and restart requests go; the list a check is in sets them.
    struct Sinks {
        std::function<void(const event::CheckOutcome&)> outcome;
        std::function<void(const event::ResetReason&)> restart;
    };

    // Short and fixed, for tools and the events: "app", "host", "video"…
    virtual QString id() const = 0;
    // The keys of the settings it reads ("AppName", "HttpName"…).
    virtual QStringList settings() const = 0;
    // The Test button: a pass is logged too, and a failure asks for a restart only where the
    // check says a test does. `done` runs once the outcome is applied.
    virtual void RunNow(std::function<void()> done = {}) = 0;

    void Connect(Sinks sinks) { sinks_ = std::move(sinks); }

protected:
    void Report(bool passed, bool byTestButton, const QString& reason,
                event::Severity severity) const {
        if (sinks_.outcome)
            sinks_.outcome({id(), passed, byTestButton, reason, severity});
    }
    void AskRestart(const event::ResetReason& reason) const {
        if (sinks_.restart)
            sinks_.restart(reason);
    }

private:
    Sinks sinks_;
};
