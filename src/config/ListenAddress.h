#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// ADDR:PORT as MetricsListen takes it: an IPv4 address, or an IPv6 one in brackets, and a port
// from 1 to 65535 ("127.0.0.1:9417", "[::1]:9417", "0.0.0.0:9417"). No host names: resolving one
// at start-up could wait on the network, and a name can stand for several addresses.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;

    QString text() const;
};

std::optional<ListenAddress> ParseListenAddress(const QString& text);

// What MetricsFile takes: an absolute path that names a file, not a folder.
bool IsMetricsFilePath(const QString& text);
