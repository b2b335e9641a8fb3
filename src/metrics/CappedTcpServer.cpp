#include "metrics/CappedTcpServer.h"

#include <QMetaObject>
#include <QTimer>

#include <sys/socket.h>

namespace {

// Cut at once, whatever it was doing; gone once its signals have run.
void Drop(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");

// Whether the head's end is in `bytes` after what came before; keeps the last bytes in `tail`.
bool HeadEnds(QByteArray& tail, const QByteArray& bytes) {
    const QByteArray seen = tail + bytes;
    tail = seen.right(kHeadEnd.size() - 1);
    return seen.contains(kHeadEnd);
}

} // namespace

CappedTcpServer::CappedTcpServer(Limits limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {}

int CappedTcpServer::open() {
    held_.removeIf([](const Held& held) {
        return !held.socket || held.socket->state() == QAbstractSocket::UnconnectedState;
    });
    return static_cast<int>(held_.size());
}

CappedTcpServer::Held* CappedTcpServer::find(const QTcpSocket* socket) {
    for (Held& held : held_) {
        if (held.socket == socket)
            return &held;
    }
    return nullptr;
}

bool CappedTcpServer::makeRoom() {
    if (open() < limits_.connections)
        return true;
    for (Held& held : held_) {
        if (!held.asked) {
            ++refused_;
            Drop(held.socket);
            return true;
        }
    }
    return false;
}

void CappedTcpServer::heard(QTcpSocket* socket) {
    Held* held = find(socket);
    if (!held)
        return;
    // Ahead of the HTTP server's own reader, which reads all there is when this returns and keeps
    // a request until it is whole: a request for the metrics never needs this much.
    const qint64 available = socket->bytesAvailable();
    if (!held->asked)
        held->asked = HeadEnds(held->tail, socket->peek(available));
    held->received += available;
    if (held->received > limits_.unreadBytes || socket->bytesToWrite() > limits_.unreadBytes) {
        // After the server's reader has had this signal too: it reads the socket.
        QMetaObject::invokeMethod(
            socket, [socket] { Drop(socket); }, Qt::QueuedConnection);
    }
}

void CappedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // A scraper's request is often there by the time it is accepted: it is safe from the cap
    // from the start, however many come after it before its bytes are read.
    Held held{socket, false, {}, 0};
    char head[4096];
    const ssize_t waiting =
        ::recv(static_cast<int>(descriptor), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (waiting > 0)
        held.asked = QByteArray::fromRawData(head, waiting).contains(kHeadEnd);
    if (!makeRoom()) {
        ++refused_;
        Drop(socket);
        return;
    }
    held_.append(held);
    QTimer::singleShot(limits_.requestTime, socket, [this, socket] {
        const Held* held = find(socket);
        if (held && !held->asked) {
            ++late_;
            Drop(socket);
        }
    });
    // Whatever it is doing by then, its time is up.
    QTimer::singleShot(limits_.lifetime, socket, [socket] { Drop(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { heard(socket); });
    addPendingConnection(socket);
}
