#include "support/PrivateXServer.h"

#include <QDeadlineTimer>

#include <csignal>

bool PrivateXServer::start() {
    // -displayfd 1: the server picks a free display and writes its number to standard output.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!server_.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(10000);
    while (!server_.canReadLine() && !deadline.hasExpired())
        server_.waitForReadyRead(100);
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty())
        return false;
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

void PrivateXServer::signal(int number) {
    if (server_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(server_.processId()), number);
}

PrivateXServer::~PrivateXServer() {
    signal(SIGCONT);
    server_.terminate();
    server_.waitForFinished(5000);
}
