#include "support/PrivateXServer.h"

#include <csignal>

bool PrivateXServer::Start() {
    // -displayfd 1: the server picks a free display and writes its number once it is ready.
    // -noreset: the last client to leave does not wipe the server while a test sets it up.
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(10000))
        return false;
    QByteArray line;
    while (!line.endsWith('\n') && server_.waitForReadyRead(10000))
        line += server_.readAllStandardOutput();
    if (line.trimmed().isEmpty())
        return false;
    display_ = ':' + line.trimmed();
    return true;
}

PrivateXServer::~PrivateXServer() {
    Continue();
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

void PrivateXServer::Stop() {
    if (server_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP);
}

void PrivateXServer::Continue() {
    if (server_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
}

void PrivateXServer::Kill() {
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.kill();
    server_.waitForFinished(5000);
}
