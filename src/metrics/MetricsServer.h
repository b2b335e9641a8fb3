#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>

// A TCP server that keeps few connections, each for a short while: one past the cap is closed at
// once, one that is still open after its time is cut, one that sends more than a request's worth
// without an answer too. A slow or hostile scraper holds neither a thread nor memory for long.
class CappedTcpServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        int connections = 4;
        std::chrono::milliseconds lifetime{5000};
        qint64 unreadBytes = 64 * 1024;
    };

    explicit CappedTcpServer(Limits limits, QObject* parent = nullptr);

    // Connections still open; counted from the sockets themselves, as the HTTP server drops
    // every signal of a socket whose request it cannot parse.
    int open();
    // Connections closed for the cap since the start.
    quint64 refused() const { return refused_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Limits limits_;
    QList<QPointer<QTcpSocket>> sockets_;
    quint64 refused_ = 0;
};

// GET /metrics and nothing else; every answer closes its connection.
class MetricsServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Render = std::function<QByteArray()>;

    explicit MetricsServer(Render render, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Render render_;
};
