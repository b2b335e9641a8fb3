#pragma once

#include "core/CheckSchedule.h"
#include "core/EventSink.h"
#include "core/Events.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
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
    // `log` takes the check's events: its outcomes, whose lines come from them, and its notes.
    explicit Check(event::Log log = {}) : eventLog_(std::move(log)) {}

    // The outcome as an event: to the check's log (a line unless `said` is false), then to the
    // list's sink.
    void Report(bool passed, bool byTestButton, const QString& reason, event::Severity severity,
                bool said = true, std::optional<double> value = std::nullopt) const {
        const event::CheckOutcome outcome{id(),     passed, byTestButton, reason,
                                          severity, said,   value};
        if (eventLog_)
            eventLog_(outcome);
        if (sinks_.outcome)
            sinks_.outcome(outcome);
    }
    void Say(const event::Event& event) const {
        if (eventLog_)
            eventLog_(event);
    }
    void AskRestart(const event::ResetReason& reason) const {
        if (sinks_.restart)
            sinks_.restart(reason);
    }

private:
    event::Log eventLog_;
    Sinks sinks_;
};
