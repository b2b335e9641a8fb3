#include "platform/linux/SystemBusCall.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <atomic>

namespace platform {

namespace {

int NextBusConnectionNumber() {
    static std::atomic<int> count{0};
    return ++count;
}

} // namespace

SystemBusCall::SystemBusCall(QString busAddress, const QString& connectionPrefix)
    : busAddress_(std::move(busAddress)),
      connectionName_(connectionPrefix + QLatin1Char('-') +
                      QString::number(NextBusConnectionNumber())),
      calls_(std::make_unique<QObject>()) {}

SystemBusCall::~SystemBusCall() {
    calls_.reset();
    if (connected_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

void SystemBusCall::Call(const QDBusMessage& call, int timeoutMs,
                         std::function<void(const QString& error)> done) {
    connected_ = true;
    QDBusConnection bus =
        busAddress_.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_)
            : QDBusConnection::connectToBus(busAddress_, connectionName_);
    if (!bus.isConnected()) {
        const QString where =
            busAddress_.isEmpty() ? QStringLiteral("the system bus") : busAddress_;
        const QString why =
            QStringLiteral("cannot reach %1: %2").arg(where, bus.lastError().message());
        QTimer::singleShot(0, calls_.get(), [done = std::move(done), why] { done(why); });
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), calls_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         done(finished->isError() ? finished->error().message() : QString());
                     });
}

} // namespace platform
