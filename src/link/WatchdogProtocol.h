#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes the client and the board exchange. Pure functions; the transports move the bytes.
namespace protocol {

inline constexpr std::uint8_t kResetCommand = 0xFF;
inline constexpr std::uint8_t kProbeCommand = 0x80;
inline constexpr std::uint8_t kProbeReply = 0x81;
inline constexpr int kPortCount = 16;
inline constexpr const char* kLineSettings = "9600,n,8,1";

// The keep-alive byte: the board's time-out in units of 10 seconds, top bit clear. A value that
// cannot come from the window (outside 0..255, left by a hand-edited config.inf) is clamped into
// 1..127 so the board keeps being fed with a sane time-out.
std::uint8_t FeedByte(std::int16_t timeoutUnits);

// "COM3:" for port 3.
QString PortName(int portNumber);

// True when the first byte of what the port returned is the probe reply.
bool IsProbeReply(const std::uint8_t* reply);

// The version the reply carries: byte 1 * 256 + byte 2, unsigned.
std::uint16_t ProbeVersion(const std::uint8_t* reply);

// "3." and the version as four upper-case hexadecimal digits: 0x0105 gives "3.0105".
QString VersionText(std::uint16_t version);

// The first `length` bytes of the output report: byte 0 the report id 0, byte 1 the command.
// The length is held to the report buffer and to at least the two bytes that carry the command.
template <std::size_t N>
std::vector<std::uint8_t> HidReportBytes(const std::array<std::uint8_t, N>& report, int length) {
    const std::size_t n = length < 2 ? 2 : (static_cast<std::size_t>(length) > N ? N : length);
    return std::vector<std::uint8_t>(report.begin(), report.begin() + n);
}

// The board's side of the exchange, for the simulated board.

// Where the command sits in an output report.
inline constexpr std::size_t kReportCommandIndex = 1;

// A feed the board counts down from: 1 to 127 units of 10 seconds.
inline constexpr bool IsFeedByte(std::uint8_t byte) {
    return byte >= 0x01 && byte <= 0x7F;
}
inline constexpr int kSecondsPerUnit = 10;

// The answer to the probe: the reply byte and the version, high byte first.
inline constexpr std::array<std::uint8_t, 3> ProbeReplyBytes(std::uint16_t version) {
    return {kProbeReply, static_cast<std::uint8_t>(version >> 8),
            static_cast<std::uint8_t>(version & 0xFF)};
}

} // namespace protocol
