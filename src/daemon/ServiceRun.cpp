#include "daemon/ServiceRun.h"

#include "app/ClientApp.h"
#include "core/Language.h"
#include "platform/ReloadSignal.h"
#include "platform/ServiceManager.h"

ServiceRun::ServiceRun(ClientApp& app, platform::ServiceManager& manager,
                       platform::ReloadSignal& reload, QObject* parent)
    : QObject(parent), app_(app), manager_(manager) {
    pulse_.setInterval(kPulseInterval);
    connect(&pulse_, &QTimer::timeout, this, &ServiceRun::PulseTick);
    // From the link on, the supervision tick runs every second until the end: the pulse goes
    // right after it, in the same wakeup as the tick and the feed, instead of a timer of its own.
    connect(&app_.timer2(), &QTimer::timeout, this, [this] {
        pulse_.stop();
        PulseTick();
    });
    reload.setHandler([this] { app_.ReloadConfig(); });
}

void ServiceRun::Start() {
    app_.StartUp();
    started_ = true;
    check(manager_.Ready());
    PulseTick();
    pulse_.start();
}

void ServiceRun::ShowStatus(const QString& text) {
    check(manager_.Status(text));
}

void ServiceRun::PulseTick() {
    check(manager_.Watchdog());
}

void ServiceRun::check(const QString& problem) {
    // Before start-up the log has no language yet; the problem comes back with the next message.
    if (problem.isEmpty() || !started_ || !managerProblem_.First())
        return;
    app_.runLog().WriteLog(
        Tr(app_.state(), "无法通知服务管理器: ", "Cannot notify the service manager: ") + problem);
}
