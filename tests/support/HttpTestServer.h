#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for the tests: it records every request target (path and
// query) and answers each path with the status and body it was given (404 for the rest).
class HttpTestServer {
public:
    HttpTestServer();
    QString hostAndPort() const;
    QString url(const QString& path) const;
    void respond(const QString& path, int status, const QByteArray& body);
    // The body as it is, with a Content-Encoding header naming how it is packed ("gzip").
    void respondEncoded(const QString& path, const QByteArray& encoding, const QByteArray& body);
    // Answers `path` with 302 and a Location header naming `location`.
    void redirect(const QString& path, const QString& location);
    // Answers `path` with 401 unless the request carries `header` ("Name: value", the name in
    // any case); set after respond().
    void require(const QString& path, const QByteArray& header);
    // Reads requests for `path` and never answers them.
    void silent(const QString& path);
    QList<QString> requests() const { return requests_; }
    // Every request's head as it came, request line and header fields.
    QList<QByteArray> heads() const { return heads_; }
    int count(const QString& pathPrefix) const;

private:
    struct Answer {
        int status = 404;
        QByteArray body;
        QByteArray location; // sent as a Location header when set
        QByteArray required; // without it the answer is 401
        bool silent = false;
        QByteArray encoding; // sent as a Content-Encoding header when set
    };
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QList<QString> requests_;
    QList<QByteArray> heads_;
};
