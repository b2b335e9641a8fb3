#include "daemon/ServiceRun.h"

#include "app/ClientApp.h"
#include "core/Events.h"
#include "platform/ReloadSignal.h"
#include "platform/ServiceManager.h"

#include <algorithm>

ServiceRun::ServiceRun(ClientApp& app, platform::ServiceManager& manager,
                       platform::ReloadSignal& reload, QObject* parent)
    : QObject(parent), app_(app), manager_(manager) {
    connect(&pulse_, &QTimer::timeout, this, &ServiceRun::PulseTick);
    // From the link on, the supervision tick runs every second until the end: the pulse goes
    // right after a tick, in the same wakeup as the tick and the feed, instead of a timer of its
    // own.
    connect(&app_.timer2(), &QTimer::timeout, this, [this] {
        pulse_.stop();
        if (pulsing_ && ++ticksSincePulse_ >= pulseEveryTicks_)
            PulseTick();
    });
    reload.setHandler([this] { app_.ReloadConfig(); });
}

void ServiceRun::Start() {
    app_.StartUp();
    started_ = true;
    check(manager_.Ready());
    readWatchdogTimeout();
    if (!pulsing_)
        return;
    PulseTick();
    pulse_.start();
}

void ServiceRun::readWatchdogTimeout() {
    using namespace std::chrono;
    microseconds timeout{0};
    const QString problem = manager_.WatchdogTimeout(timeout);
    if (!problem.isEmpty()) {
        app_.runLog().Write(event::Note{event::LineId::ServiceWatchdogUnread, {problem}});
        // The manager may keep one all the same: pulse as if it did, every second.
        timeout = 2 * kPulseInterval;
    }
    // Each message wakes the manager too: as often as systemd asks, at half the timeout.
    pulsing_ = timeout > microseconds::zero();
    // A timer takes at most some 24 days; a pulse a day keeps any longer timeout fed.
    const milliseconds half = std::clamp(duration_cast<milliseconds>(timeout / 2), milliseconds(1),
                                         milliseconds(hours(24)));
    pulse_.setInterval(half);
    pulseEveryTicks_ = std::max(1, static_cast<int>(half / seconds(1)));
}

void ServiceRun::ShowStatus(const QString& text) {
    check(manager_.Status(text));
}

void ServiceRun::PulseTick() {
    ticksSincePulse_ = 0;
    check(manager_.Watchdog());
}

void ServiceRun::check(const QString& problem) {
    // Before start-up the log has no language yet; the problem comes back with the next message.
    if (problem.isEmpty() || !started_ || !managerProblem_.First())
        return;
    app_.runLog().Write(event::Note{event::LineId::ServiceManagerUnreachable, {problem}});
}
