#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QTcpSocket>

#include <functional>

// GET /metrics (HEAD too, the same answer without its body) and nothing else; every answer
// closes its connection.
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
