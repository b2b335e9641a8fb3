#include "config/ListenAddress.h"

#include <QAbstractSocket>

#include <algorithm>

QString ListenAddress::text() const {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

std::optional<ListenAddress> ParseListenAddress(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    // Digits only: toUInt would take "+80" and " 80".
    if (portText.isEmpty() || portText.size() > 5 ||
        !std::all_of(portText.cbegin(), portText.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const uint port = portText.toUInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    // An IPv6 address needs its brackets, an IPv4 one has none; no scope ids.
    const bool six = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (six != bracketed || !address.scopeId().isEmpty())
        return std::nullopt;
    return ListenAddress{address, static_cast<quint16>(port)};
}

bool IsMetricsFilePath(const QString& text) {
    return text.startsWith(QLatin1Char('/')) && !text.endsWith(QLatin1Char('/')) &&
           !text.endsWith(QStringLiteral("/.")) && !text.endsWith(QStringLiteral("/.."));
}
