#pragma once

#include "core/MonitorState.h"
#include "link/BoardTransport.h"
#include "link/SerialPort.h"

#include <array>

// The board on one of the COM ports: the search probes one port every two ticks (COM1 to COM15,
// then COM0 and round again), and the port that answered carries the feed.
class SerialTransport final : public BoardTransport {
public:
    SerialTransport(const MonitorState& state, SerialPort& port);

    std::optional<QString> Probe() override;
    void StopProbe() override { port_.ClosePort(); }
    bool SendFeed(std::uint8_t feedByte) override;
    void SendReset() override;
    void Close() override { port_.ClosePort(); }

    // The port under test, and once the board has answered, the port in use.
    int PortNumber() const { return portNumber_; }

private:
    enum class Step { Probe, Answer };

    void sendProbe();
    std::optional<QString> readAnswer();

    const MonitorState& state_;
    SerialPort& port_;
    int portNumber_ = 0;
    // The first tick of a run reads with no port open, so the first pass starts at COM1.
    Step next_ = Step::Answer;
};
