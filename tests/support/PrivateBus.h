#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

// A bus of the test's own: dbus-daemon with a config that lets the test own any name. The
// address is empty when the daemon did not start.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    QString address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Stands in for systemd-logind on a bus: records each Reboot call, refuses it as logind refuses a
// user without the right to reboot, or runs `onReboot` as the reboot would.
class StandInLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QList<bool> calls;
    bool refuse = false;
    std::function<void()> onReboot;

    // Registers as org.freedesktop.login1 at /org/freedesktop/login1 on its own connection.
    bool Start(const QString& busAddress);
    ~StandInLogind() override;

public slots:
    void Reboot(bool interactive);

private:
    QString connectionName_;
};

// Stands in for systemd's manager on a bus: records each RestartUnit call (unit, mode), refuses
// it as systemd does a unit polkit does not let the caller restart, or runs `onRestart` as the
// restart would, and answers with a job's path.
class StandInSystemd : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    QList<QStringList> calls;
    bool refuse = false;
    std::function<void(const QString& unit)> onRestart;

    // Registers as org.freedesktop.systemd1 at /org/freedesktop/systemd1 on its own connection.
    bool Start(const QString& busAddress);
    ~StandInSystemd() override;

public slots:
    QDBusObjectPath RestartUnit(const QString& name, const QString& mode);

private:
    QString connectionName_;
};
