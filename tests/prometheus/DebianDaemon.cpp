/*
 * Starts a program found on PATH as a child process on a loopback port chosen by FreePort, with
 * `%A` in its arguments replaced by that address. It then talks HTTP to the process through
 * blocking Get and Post calls built on one QNetworkAccessManager. Its output is kept for failure
 * messages. The process is ended when the object is destroyed.
 */
#include "DebianDaemon.h"

#include "support/WaitUntil.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>

int FreePort() {
    QTcpServer probe;
    // Port 0 lets the system pick a port; the probe stops listening when it goes out of scope,
    // leaving the port number to return.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString DebianDaemon::Find(const QString& program) {
    return QStandardPaths::findExecutable(program);
}

DebianDaemon::DebianDaemon(const QString& program, QStringList arguments)
    : address_(QStringLiteral("127.0.0.1:%1").arg(FreePort())) {
    arguments.replaceInStrings(QStringLiteral("%A"), address_);
    // Merged so that said() also carries the daemon's error output.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(Find(program), arguments);
}

DebianDaemon::~DebianDaemon() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // A polite stop with ten seconds to finish, then a kill.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool DebianDaemon::WaitReady(const QString& path) {
    return WaitUntil(
        [&] { return process_.state() == QProcess::Running && Get(path).first == 200; });
}

std::string DebianDaemon::said() {
    // readAll drains the process buffer, so output is appended to keep what earlier calls read.
    said_ += process_.readAll();
    return said_.toStdString();
}

std::pair<int, QByteArray> DebianDaemon::Get(const QString& pathAndQuery) {
    return Send(pathAndQuery, nullptr);
}

std::pair<int, QByteArray> DebianDaemon::Post(const QString& path, const QByteArray& json) {
    return Send(path, &json);
}

std::pair<int, QByteArray> DebianDaemon::Send(const QString& path, const QByteArray* body) {
    QNetworkRequest request(QUrl(QStringLiteral("http://") + address_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The ten-second transfer limit aborts a stalled request, so `finished` still fires and the
    // nested loop below ends.
    request.setTransferTimeout(10000);
    QNetworkReply* reply = body ? network_.post(request, *body) : network_.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // No HTTP reply, as when the connection is refused, leaves the attribute invalid and gives
    // status 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return {status, bytes};
}
