/*
 * Runs the HTTP metrics server and its capped TCP server on a thread of their own. The constructor
 * builds both and moves them there. After that, every query, bind and teardown is passed onto that
 * thread with a blocking call.
 */
#include "metrics/MetricsListener.h"

#include <QMetaObject>

MetricsListener::MetricsListener(Render render, CappedTcpServer::Limits limits) {
    thread_.setObjectName(QStringLiteral("metrics"));
    server_ = new MetricsServer(std::move(render));
    tcp_ = new CappedTcpServer(limits);
    // Both objects are created without a parent, since Qt's moveToThread refuses an object that
    // has one.
    server_->moveToThread(&thread_);
    tcp_->moveToThread(&thread_);
    thread_.start();
}

MetricsListener::~MetricsListener() {
    // The server and its sockets go on their own thread, then the thread.
    QMetaObject::invokeMethod(
        server_,
        [server = server_, tcp = tcp_] {
            // tcp goes first, so deleting the server cannot reach it again as a child.
            delete tcp;
            delete server;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

template <class Result> Result MetricsListener::onThread(std::function<Result()> job) const {
    Result result{};
    QMetaObject::invokeMethod(
        server_, [&result, &job] { result = job(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool MetricsListener::Listen(const ListenAddress& address, QString* error) {
    QString said;
    const bool bound = onThread<bool>([this, &address, &said] {
        if (!tcp_->listen(address.address, address.port)) {
            said = tcp_->errorString();
            return false;
        }
        port_ = tcp_->serverPort();
        server_->bind(tcp_); // the server takes it as its child
        return true;
    });
    if (!bound && error)
        *error = said;
    return bound;
}

quint64 MetricsListener::refused() const {
    return onThread<quint64>([this] { return tcp_->refused(); });
}

int MetricsListener::open() const {
    return onThread<int>([this] { return tcp_->open(); });
}

quint64 MetricsListener::late() const {
    return onThread<quint64>([this] { return tcp_->late(); });
}
