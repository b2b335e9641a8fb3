#pragma once

#include "link/BoardTransport.h"
#include "link/SerialPort.h"

#include <array>
#include <cstdint>
#include <functional>

// The board on one of the COM ports: the search probes one port at a time (COM0 to COM15 and
// round again), and the port that answered carries the feed.
class SerialTransport final : public BoardTransport {
public:
    // A USB serial adapter can take a few hundred milliseconds to pass the answer on.
    static constexpr std::int64_t kAnswerWaitMs = 300;
    // A linked board sends nothing: a line found quiet is looked at again only after this many
    // feeds, one that sent something at the next feed. The kernel holds what waits meanwhile.
    static constexpr int kQuietLineFeeds = 10;
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<std::int64_t()>;

    explicit SerialTransport(SerialPort& port, Clock clock = {});

    std::optional<event::BoardInfo> Probe() override;
    void StopProbe() override { port_.ClosePort(); }
    bool SendFeed(std::uint8_t feedByte) override;
    void SendReset() override;
    void Close() override { port_.ClosePort(); }

    // The port under test, and once the board has answered, the port in use.
    int PortNumber() const { return portNumber_; }

private:
    enum class Step { Probe, Answer };

    void sendProbe();
    std::optional<event::BoardInfo> readAnswer();

    SerialPort& port_;
    Clock clock_;
    int portNumber_ = 0;
    // The first tick probes COM0: a board on the first port listed is fed within two ticks, not
    // after a pass over fifteen others.
    Step next_ = Step::Probe;
    std::int64_t probeSentAt_ = 0;
    // The answer so far: it may come in pieces over several ticks.
    std::array<std::uint8_t, 3> answer_{};
    int answered_ = 0;
    // Feeds to go before the line is read again.
    int feedsToLook_ = 0;
};
