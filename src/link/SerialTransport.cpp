#include "link/SerialTransport.h"

#include "core/Language.h"
#include "link/WatchdogProtocol.h"

namespace {

constexpr int kProbeReadBytes = 255;

} // namespace

SerialTransport::SerialTransport(const MonitorState& state, SerialPort& port)
    : state_(state), port_(port) {}

std::optional<QString> SerialTransport::Probe() {
    if (next_ == Step::Probe) {
        sendProbe();
        return std::nullopt;
    }
    return readAnswer();
}

void SerialTransport::sendProbe() {
    port_.CommBuffer[0] = protocol::kProbeCommand;
    if (port_.OpenPort(protocol::PortName(portNumber_),
                       QString::fromLatin1(protocol::kLineSettings)) == -1)
        port_.WritePort(1);
    next_ = Step::Answer;
}

std::optional<QString> SerialTransport::readAnswer() {
    next_ = Step::Probe;
    port_.CommBuffer[0] = 0;
    port_.CommBuffer[1] = 0;
    port_.CommBuffer[2] = 0;
    port_.ReadPort(kProbeReadBytes);
    port_.ClosePort();
    if (!protocol::IsProbeReply(port_.CommBuffer.data())) {
        portNumber_ = (portNumber_ + 1) % protocol::kPortCount;
        return std::nullopt;
    }
    const QString caption = Tr(state_, "看门狗已连接，端口", "WatchDog Linked! Port No.") +
                            QString::number(portNumber_) + QStringLiteral(" , Ver: ") +
                            protocol::VersionText(protocol::ProbeVersion(port_.CommBuffer.data()));
    // A failed open shows at the first feed, which then goes back to the search.
    port_.OpenPort(protocol::PortName(portNumber_), QString::fromLatin1(protocol::kLineSettings));
    return caption;
}

bool SerialTransport::SendFeed(std::uint8_t feedByte) {
    port_.CommBuffer[0] = feedByte;
    if (port_.WritePort(1))
        return true;
    // Closed so the search can open the port again when the board comes back.
    port_.ClosePort();
    return false;
}

void SerialTransport::SendReset() {
    port_.CommBuffer[0] = protocol::kResetCommand;
    port_.WritePort(1);
}
