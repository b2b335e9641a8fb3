#pragma once

#include "core/SaidOnce.h"

#include <QObject>
#include <QTimer>

#include <chrono>

class ClientCommands;
namespace platform {
class ReloadSignal;
class ServiceManager;
} // namespace platform

// The service around the client: tells the service manager when it is ready, feeds the
// manager's watchdog from the core's tick (the same tick that keeps the board's feed going), and
// reads the settings again on request.
class ServiceRun : public QObject {
    Q_OBJECT

public:
    // The pulse when the manager's watchdog timeout cannot be read: it may still keep one.
    static constexpr std::chrono::milliseconds kPulseInterval{1000};

    // supervisionTimer: the client's second (Timer2), which the pulse follows.
    ServiceRun(ClientCommands& client, const QTimer& supervisionTimer,
               platform::ServiceManager& manager, platform::ReloadSignal& reload,
               QObject* parent = nullptr);

    // Start-up of the client, then READY=1 and the first pulse.
    void Start();
    // The status line, as the manager shows it.
    void ShowStatus(const QString& text);
    // WATCHDOG=1, at half the manager's watchdog timeout and not at all without one: from its
    // own timer until the supervision tick runs, then with every tick that is due.
    void PulseTick();

private:
    // A manager that refuses a message is said once in the log.
    void check(const QString& problem);

    // How often the manager wants WATCHDOG=1, read once at the start.
    void readWatchdogTimeout();

    ClientCommands& client_;
    platform::ServiceManager& manager_;
    QTimer pulse_;
    bool pulsing_ = false;
    int pulseEveryTicks_ = 1;
    int ticksSincePulse_ = 0;
    bool started_ = false;
    SaidOnce managerProblem_;
};
