#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>

HttpTestServer::HttpTestServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString HttpTestServer::hostAndPort() const {
    return QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort());
}

QString HttpTestServer::url(const QString& path) const {
    return QStringLiteral("http://") + hostAndPort() + path;
}

void HttpTestServer::respond(const QString& path, int status, const QByteArray& body) {
    answers_.insert(path, Answer{status, body, {}, {}, false, {}});
}

void HttpTestServer::respondEncoded(const QString& path, const QByteArray& encoding,
                                    const QByteArray& body) {
    answers_.insert(path, Answer{200, body, {}, {}, false, encoding});
}

void HttpTestServer::redirect(const QString& path, const QString& location) {
    answers_.insert(path, Answer{302, QByteArray(), location.toUtf8(), {}, false, {}});
}

void HttpTestServer::require(const QString& path, const QByteArray& header) {
    answers_[path].required = header;
}

void HttpTestServer::silent(const QString& path) {
    answers_.insert(path, Answer{200, QByteArray(), {}, {}, true, {}});
}

int HttpTestServer::count(const QString& pathPrefix) const {
    int n = 0;
    for (const QString& r : requests_)
        n += r.startsWith(pathPrefix) ? 1 : 0;
    return n;
}

void HttpTestServer::serve(QTcpSocket* socket) {
    // Requests have no body here; the head ends with an empty line.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    while (true) {
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QByteArray request = head.left(end);
        const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
        head.remove(0, end + 4);
        heads_.append(request);
        const QString target = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        requests_.append(target);
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        Answer answer =
            answers_.value(path, Answer{404, QByteArray("not here"), {}, {}, false, {}});
        if (answer.silent)
            continue;
        if (!answer.required.isEmpty()) {
            const qsizetype colon = answer.required.indexOf(':');
            const QByteArray name = answer.required.left(colon).toLower();
            bool carried = false;
            for (const QByteArray& line : request.split('\n')) {
                const qsizetype at = line.indexOf(':');
                carried = carried ||
                          (at > 0 && line.left(at).trimmed().toLower() == name &&
                           line.mid(at + 1).trimmed() == answer.required.mid(colon + 1).trimmed());
            }
            if (!carried)
                answer = Answer{401, QByteArray("token wanted"), {}, {}, false, {}};
        }
        QByteArray reply =
            "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n" +
            "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
            (answer.location.isEmpty() ? QByteArray() : "\r\nLocation: " + answer.location) +
            (answer.encoding.isEmpty() ? QByteArray()
                                       : "\r\nContent-Encoding: " + answer.encoding) +
            "\r\n\r\n" + answer.body;
        socket->write(reply);
    }
    socket->setProperty("head", head);
}
