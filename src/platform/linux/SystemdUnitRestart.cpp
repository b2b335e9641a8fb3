#include "platform/linux/SystemdUnitRestart.h"

#include <QDBusMessage>

namespace platform {

SystemdUnitRestart::SystemdUnitRestart(QString busAddress)
    : bus_(std::move(busAddress), QStringLiteral("brindlecove-systemd")) {}

void SystemdUnitRestart::Restart(const QString& unit,
                                 std::function<void(const QString& error)> done) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("RestartUnit"));
    // "replace": a stop or start already queued for the unit gives way to the restart.
    call << unit << QStringLiteral("replace");
    bus_.Call(call, kCallTimeoutMs, [done = std::move(done)](const QString& error) {
        done(error.isEmpty() ? QString()
                             : QStringLiteral("systemd did not take the restart: ") + error);
    });
}

} // namespace platform
