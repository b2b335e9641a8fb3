#pragma once

#include "config/ListenAddress.h"
#include "metrics/CappedTcpServer.h"
#include "metrics/MetricsServer.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// MetricsListen: GET /metrics served from a thread of its own, so that a scraper, slow, hostile
// or many, costs the core's loop (and so the feed's gate) nothing. The text is made on that
// thread from the collector's snapshot.
class MetricsListener {
public:
    using Render = MetricsServer::Render;

    MetricsListener(Render render, CappedTcpServer::Limits limits = {});
    ~MetricsListener();
    MetricsListener(const MetricsListener&) = delete;
    MetricsListener& operator=(const MetricsListener&) = delete;

    // Binds and serves; false with the system's words when the address cannot be bound. Waits
    // for the thread to answer.
    bool Listen(const ListenAddress& address, QString* error);
    // The port bound (the one asked, or the one the system chose for port 0); 0 when none.
    quint16 port() const { return port_; }
    // Connections closed for the cap so far, and for a request not whole in time; asked of the
    // thread.
    quint64 refused() const;
    quint64 late() const;
    int open() const;

private:
    template <class Result> Result onThread(std::function<Result()> job) const;

    QThread thread_;
    MetricsServer* server_ = nullptr; // lives on thread_
    CappedTcpServer* tcp_ = nullptr;  // the server's child
    quint16 port_ = 0;
};
