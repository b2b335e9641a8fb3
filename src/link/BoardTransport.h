#pragma once

#include "core/Events.h"

#include <QString>

#include <cstdint>
#include <optional>

// One way of reaching the board (a HID device, a COM port). The search asks each in turn; the
// transport that found the board then carries the feed and the reset. Each owns its buffers and
// handles; none knows the others.
class BoardTransport {
public:
    virtual ~BoardTransport() = default;

    // One search tick's step: send the probe or read its answer. The board once it has answered;
    // the transport then holds it for the feed.
    virtual std::optional<event::BoardInfo> Probe() = 0;
    // Another transport found the board: let go of whatever the search left open here.
    virtual void StopProbe() = 0;
    // False when the board is gone; the transport has then let go of it and can search again.
    virtual bool SendFeed(std::uint8_t feedByte) = 0;
    // Sends the reset to the board this transport found; called only while it holds the link.
    virtual void SendReset() = 0;
    // Closes everything; sends nothing.
    virtual void Close() = 0;
};
