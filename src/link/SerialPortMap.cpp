/*
 * Resolves a COM port name or number to a device path through one table fixed at construction. The
 * table is either a given list cut to kPorts entries or eight ttyUSB paths followed by eight
 * ttyACM paths under the root.
 */
#include "link/SerialPortMap.h"

#include <QRegularExpression>

SerialPortMap::SerialPortMap(const QStringList& devicePaths, const QString& devRoot) {
    if (!devicePaths.isEmpty()) {
        // A longer list is cut to kPorts entries; a shorter one leaves the higher numbers with no
        // device.
        paths_ = devicePaths.mid(0, kPorts);
        return;
    }
    for (int i = 0; i < 8; ++i)
        paths_ << devRoot + QStringLiteral("/ttyUSB%1").arg(i);
    for (int i = 0; i < 8; ++i)
        paths_ << devRoot + QStringLiteral("/ttyACM%1").arg(i);
}

QStringList SerialPortMap::ParseList(const QString& commaSeparated) {
    if (commaSeparated.trimmed().isEmpty())
        return {};
    QStringList paths = commaSeparated.split(QLatin1Char(','));
    for (QString& path : paths)
        path = path.trimmed();
    return paths;
}

QString SerialPortMap::DevicePath(const QString& portName) const {
    // The pattern takes one or two digits and an optional colon, so "com12" gives 12 while
    // "COM123" does not match.
    static const QRegularExpression name(QStringLiteral("^COM(\\d{1,2}):?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = name.match(portName);
    if (!match.hasMatch())
        return {};
    return DevicePath(match.captured(1).toInt());
}

QString SerialPortMap::DevicePath(int portNumber) const {
    if (portNumber < 0 || portNumber >= paths_.size())
        return {};
    return paths_.at(portNumber);
}
