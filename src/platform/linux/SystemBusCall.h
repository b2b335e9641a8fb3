#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// One asynchronous method call at a time to a system service over D-Bus (logind, systemd),
// connected at the first call: a run that never calls never touches the bus nor starts QtDBus's
// thread. Every answer, an unreachable bus included, comes back on the event loop.
class SystemBusCall {
public:
    // `busAddress` empty: the system bus; else the bus at that address (tests start their own).
    // `connectionPrefix` names the connection, with a number for each object.
    SystemBusCall(QString busAddress, const QString& connectionPrefix);
    ~SystemBusCall();

    // `done` gets an empty text when the service took the call, else why not in its own words.
    // Nothing runs after this object is gone.
    void Call(const QDBusMessage& call, int timeoutMs,
              std::function<void(const QString& error)> done);

private:
    QString busAddress_;
    QString connectionName_;
    bool connected_ = false;
    // Parent of the pending calls.
    std::unique_ptr<QObject> calls_;
};

} // namespace platform
