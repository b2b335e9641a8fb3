#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QFile>

PrivateBus::PrivateBus() {
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                       "Configuration 1.0//EN\" \"http://www.freedesktop.org/standards/"
                       "dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(dir_.path())
            .toUtf8());
    file.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                   QStringLiteral("--nofork")});
    if (!daemon_.waitForStarted(10000))
        return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

PrivateBus::~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
}

bool StandInLogind::Start(const QString& busAddress) {
    static int count = 0;
    connectionName_ = QStringLiteral("stand-in-logind-%1").arg(++count);
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, connectionName_);
    return connection.isConnected() &&
           connection.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                     QDBusConnection::ExportAllSlots) &&
           connection.registerService(QStringLiteral("org.freedesktop.login1"));
}

StandInLogind::~StandInLogind() {
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

void StandInLogind::Reboot(bool interactive) {
    calls.append(interactive);
    if (refuse)
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                       QStringLiteral("Interactive authentication required."));
    else if (onReboot)
        onReboot();
}

bool StandInSystemd::Start(const QString& busAddress) {
    static int count = 0;
    connectionName_ = QStringLiteral("stand-in-systemd-%1").arg(++count);
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, connectionName_);
    return connection.isConnected() &&
           connection.registerObject(QStringLiteral("/org/freedesktop/systemd1"), this,
                                     QDBusConnection::ExportAllSlots) &&
           connection.registerService(QStringLiteral("org.freedesktop.systemd1"));
}

StandInSystemd::~StandInSystemd() {
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

QDBusObjectPath StandInSystemd::RestartUnit(const QString& name, const QString& mode) {
    calls.append({name, mode});
    if (refuse) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                       QStringLiteral("Access denied"));
        return {};
    }
    if (onRestart)
        onRestart(name);
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/%1").arg(calls.size()));
}
