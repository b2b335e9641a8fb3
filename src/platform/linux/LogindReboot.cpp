#include "platform/linux/LogindReboot.h"

#include <QDBusMessage>

namespace platform {

LogindReboot::LogindReboot(QString busAddress)
    : bus_(std::move(busAddress), QStringLiteral("brindlecove-logind")) {}

void LogindReboot::Reboot(std::function<void(const QString& error)> done) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Reboot"));
    call << false; // not interactive: no password prompt on an unattended PC
    bus_.Call(call, kCallTimeoutMs, [done = std::move(done)](const QString& error) {
        done(error.isEmpty() ? QString()
                             : QStringLiteral("systemd-logind did not take the reboot: ") + error);
    });
}

} // namespace platform
