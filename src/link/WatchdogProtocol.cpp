/*
 * Builds and reads the bytes of the board exchange; each function is pure and the transports call
 * them.
 */
#include "link/WatchdogProtocol.h"

namespace protocol {

std::uint8_t FeedByte(std::int16_t timeoutUnits) {
    if (timeoutUnits < 0)
        return 1;
    if (timeoutUnits > 255)
        return 127;
    // This branch is reached for 0..255, and only the low seven bits are kept: 200 (0xC8) gives
    // 72.
    return static_cast<std::uint8_t>(timeoutUnits & 0x7F);
}

QString PortName(int portNumber) {
    return QStringLiteral("COM") + QString::number(portNumber) + QStringLiteral(":");
}

bool IsProbeReply(const std::uint8_t* reply) {
    return reply[0] == kProbeReply;
}

std::uint16_t ProbeVersion(const std::uint8_t* reply) {
    return static_cast<std::uint16_t>(reply[1] * 256 + reply[2]);
}

QString VersionText(std::uint16_t version) {
    return QStringLiteral("3.") +
           QStringLiteral("%1").arg(version, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace protocol
