#include "web/DeviceSerial.h"

#include "core/EventText.h"

#include <algorithm>
#include <bit>

QString FormatMacAddress(const std::array<std::uint8_t, 8>& address) {
    QStringList pairs;
    for (int i = 0; i < 6; ++i)
        pairs << QStringLiteral("%1").arg(address[i], 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char('-'));
}

QStringList GetMacAddresses(QList<platform::NetworkInterface> interfaces) {
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    QStringList texts;
    for (const auto& nic : interfaces) {
        if (!nic.loopback)
            texts << FormatMacAddress(nic.hardwareAddress);
    }
    return texts;
}

QString DeviceSerialFromAddress(const QString& m) {
    const QString s = m.right(2) + m.left(11).right(2) + m.left(8).right(2) + m.left(5).right(2);
    bool ok = false;
    const std::uint32_t bits = s.toUInt(&ok, 16);
    // Read as a 32-bit number even when only its low 16 bits are set (00008000 is +32768).
    const std::int64_t v = std::int64_t{std::bit_cast<std::int32_t>(ok ? bits : 0u)} + 5;
    return QString::number(v).right(8);
}

std::optional<event::Note> DeviceSerial::LogEvent() const {
    if (!listError.isEmpty())
        return event::Note{event::LineId::AdaptersUnlisted, {listError, sn}};
    if (noAdapter)
        return event::Note{event::LineId::NoAdapter, {sn}};
    return std::nullopt;
}

QString DeviceSerial::LogText(std::uint8_t language) const {
    const std::optional<event::Note> note = LogEvent();
    return note ? event::LogLine(*note, language) : QString();
}

DeviceSerial ComputeDeviceSerial(const platform::NetworkInterfaces& interfaces) {
    DeviceSerial result;
    QList<platform::NetworkInterface> list;
    QString error;
    if (!interfaces.List(&list, &error))
        result.listError = error.isEmpty() ? QStringLiteral("?") : error;
    const QStringList addresses = GetMacAddresses(list);
    result.noAdapter = addresses.isEmpty();
    result.sn =
        DeviceSerialFromAddress(result.noAdapter ? FormatMacAddress({}) : addresses.first());
    return result;
}
