#pragma once

#include "core/SaidOnce.h"

#include <QObject>
#include <QTimer>

class ClientApp;
namespace platform {
class ReloadSignal;
class ServiceManager;
} // namespace platform

// The service around the client: tells the service manager when it is ready, feeds the
// manager's watchdog from the thread that feeds the board, and reads the settings again on
// request.
class ServiceRun : public QObject {
    Q_OBJECT

public:
    static constexpr int kPulseInterval = 1000;

    ServiceRun(ClientApp& app, platform::ServiceManager& manager, platform::ReloadSignal& reload,
               QObject* parent = nullptr);

    // Start-up of the client, then READY=1 and the first pulse.
    void Start();
    // The status line, as the manager shows it.
    void ShowStatus(const QString& text);
    // WATCHDOG=1: every second from its own timer until the supervision tick runs, then with it.
    void PulseTick();

private:
    // A manager that refuses a message is said once in the log.
    void check(const QString& problem);

    ClientApp& app_;
    platform::ServiceManager& manager_;
    QTimer pulse_;
    bool started_ = false;
    SaidOnce managerProblem_;
};
