#include "metrics/MetricsServer.h"

#include "metrics/MetricsText.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// After the answer has left: queued, as the server still reads the socket when its handler
// returns.
void CloseAfterAnswer(QTcpSocket* socket) {
    QMetaObject::invokeMethod(
        socket, [socket] { socket->disconnectFromHost(); }, Qt::QueuedConnection);
}

// Cut at once, whatever it was doing; gone once its signals have run.
void Drop(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

} // namespace

CappedTcpServer::CappedTcpServer(Limits limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {}

int CappedTcpServer::open() {
    sockets_.removeIf([](const QPointer<QTcpSocket>& socket) {
        return !socket || socket->state() == QAbstractSocket::UnconnectedState;
    });
    return static_cast<int>(sockets_.size());
}

void CappedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (open() >= limits_.connections) {
        ++refused_;
        Drop(socket);
        return;
    }
    sockets_.append(socket);
    // Whatever it is doing by then, its time is up.
    QTimer::singleShot(limits_.lifetime, socket, [socket] { Drop(socket); });
    // Ahead of the HTTP server's own reader, which keeps all of a request until it is whole: a
    // request for the metrics never needs this much.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received = qint64{0}]() mutable {
        received += socket->bytesAvailable();
        if (received > limits_.unreadBytes || socket->bytesToWrite() > limits_.unreadBytes) {
            // After the server's reader has had this signal too: it reads the socket.
            QMetaObject::invokeMethod(
                socket, [socket] { Drop(socket); }, Qt::QueuedConnection);
        }
    });
    addPendingConnection(socket);
}

MetricsServer::MetricsServer(Render render, QObject* parent)
    : QAbstractHttpServer(parent), render_(std::move(render)) {}

bool MetricsServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (request.url().path() != QLatin1String("/metrics"))
        return false;
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        if (request.method() != QHttpServerRequest::Method::Get) {
            responder.write(
                QByteArrayLiteral("only GET\n"),
                {{"Content-Type", "text/plain"}, {"Allow", "GET"}, {"Connection", "close"}},
                QHttpServerResponder::StatusCode::MethodNotAllowed);
        } else {
            responder.write(
                render_(), {{"Content-Type", metrics_text::kContentType}, {"Connection", "close"}});
        }
    }
    CloseAfterAnswer(socket);
    return true;
}

void MetricsServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(QByteArrayLiteral("not found: the metrics are at /metrics\n"),
                        {{"Content-Type", "text/plain"}, {"Connection", "close"}},
                        QHttpServerResponder::StatusCode::NotFound);
    }
    CloseAfterAnswer(socket);
}
