#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

// One of Debian's Prometheus daemons (prometheus, prometheus-alertmanager,
// prometheus-node-exporter) on a free port of 127.0.0.1, ended with the object.
class DebianDaemon {
public:
    // `program` on PATH; %A in `arguments` is its listen address. Empty when it is not installed.
    static QString Find(const QString& program);
    DebianDaemon(const QString& program, QStringList arguments);
    ~DebianDaemon();
    // Until `path` answers 200 or the time is up.
    bool WaitReady(const QString& path);
    std::pair<int, QByteArray> Get(const QString& pathAndQuery);
    std::pair<int, QByteArray> Post(const QString& path, const QByteArray& json);
    QString address() const { return address_; }
    // What it said so far, for a failure's message.
    std::string said();

private:
    std::pair<int, QByteArray> Send(const QString& path, const QByteArray* body);

    QString address_;
    QProcess process_;
    QNetworkAccessManager network_;
    QByteArray said_;
};

// A port of 127.0.0.1 free at the time of asking.
int FreePort();
