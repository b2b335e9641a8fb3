#include "platform/linux/SystemdUnitRestart.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <atomic>

namespace platform {

namespace {

QString SystemdConnectionName() {
    static std::atomic<int> count{0};
    return QStringLiteral("brindlecove-systemd-%1").arg(++count);
}

QString RestartRefused(const QString& why) {
    return QStringLiteral("systemd did not take the restart: ") + why;
}

} // namespace

SystemdUnitRestart::SystemdUnitRestart(QString busAddress)
    : busAddress_(std::move(busAddress)), connectionName_(SystemdConnectionName()),
      calls_(std::make_unique<QObject>()) {}

SystemdUnitRestart::~SystemdUnitRestart() {
    calls_.reset();
    // Any call into QtDBus starts its thread: a run that never restarted the miner leaves it be.
    if (connected_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

void SystemdUnitRestart::Restart(const QString& unit,
                                 std::function<void(const QString& error)> done) {
    // Connected at the first use, so a run that never restarts the miner never touches the bus.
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
        // Said on the event loop, as every answer is.
        QTimer::singleShot(0, calls_.get(),
                           [done = std::move(done), why] { done(RestartRefused(why)); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("RestartUnit"));
    // "replace": a stop or start already queued for the unit gives way to the restart.
    call << unit << QStringLiteral("replace");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), calls_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                         finished->deleteLater();
                         done(reply.isError() ? RestartRefused(reply.error().message())
                                              : QString());
                     });
}

} // namespace platform
