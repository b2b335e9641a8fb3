#include "link/SerialTransport.h"

#include "core/Events.h"
#include "link/WatchdogProtocol.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kProbeReadBytes = 255;

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SerialTransport::SerialTransport(SerialPort& port, Clock clock)
    : port_(port), clock_(clock ? std::move(clock) : Clock(SteadyMs)) {}

std::optional<event::BoardInfo> SerialTransport::Probe() {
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
    probeSentAt_ = clock_();
    answer_ = {};
    answered_ = 0;
    next_ = Step::Answer;
}

std::optional<event::BoardInfo> SerialTransport::readAnswer() {
    port_.CommBuffer[0] = 0;
    const int n = port_.ReadPort(kProbeReadBytes);
    const int take = std::min(n, static_cast<int>(answer_.size()) - answered_);
    std::copy_n(port_.CommBuffer.begin(), take, answer_.begin() + answered_);
    answered_ += take;

    const bool replied = answered_ > 0 && protocol::IsProbeReply(answer_.data());
    // Something else than the reply, or all of it: no need to wait for more.
    const bool settled = (answered_ > 0 && !replied) || answered_ == int(answer_.size());
    const bool nothingOpen = port_.PortHandle().isEmpty();
    if (!settled && !nothingOpen && clock_() - probeSentAt_ < kAnswerWaitMs)
        return std::nullopt; // read again on the next tick

    next_ = Step::Probe;
    port_.ClosePort();
    if (!replied) {
        portNumber_ = (portNumber_ + 1) % protocol::kPortCount;
        return std::nullopt;
    }
    event::BoardInfo board{event::BoardInfo::Transport::Serial,
                           {},
                           protocol::VersionText(protocol::ProbeVersion(answer_.data())),
                           portNumber_};
    feedsToLook_ = 0;
    // A failed open shows at the first feed, which then goes back to the search.
    port_.OpenPort(protocol::PortName(portNumber_), QString::fromLatin1(protocol::kLineSettings));
    board.port = port_.PortHandle();
    return board;
}

bool SerialTransport::SendFeed(std::uint8_t feedByte) {
    // Nothing the board sends while linked is used; unread, it would hold the line up. A quiet
    // line is not read every second: the read costs more than the feed.
    if (feedsToLook_ > 0)
        --feedsToLook_;
    else
        feedsToLook_ = port_.DropIncoming() > 0 ? 0 : kQuietLineFeeds - 1;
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
