/*
 * Builds the serial port, the HID transport, the serial transport over that port, the search over
 * both transports and, when asked, the feed thread, all writing to the run log.
 */
#include "link/LinkParts.h"

#include <utility>

LinkParts BuildLink(MonitorState& state, RunLog& log, LinkWiring wiring) {
    LinkParts parts;
    // The lambda captures log by reference, so the RunLog must outlive the port and the HID
    // transport that keep this writer.
    const auto write = [&log](const event::Event& event) { log.Write(event); };
    parts.serialPort =
        std::make_unique<SerialPort>(state, wiring.serialLine, std::move(wiring.serialPorts),
                                     std::move(wiring.messageBox), write, wiring.serialHolders);
    parts.hid = std::make_unique<HidTransport>(wiring.hidrawBus, write);
    parts.serialTransport =
        std::make_unique<SerialTransport>(*parts.serialPort, std::move(wiring.serialClock));
    // The HID device first: a board that shows both ways is used as the HID device.
    parts.search = std::make_unique<LinkSearch>(
        state, log, std::vector<BoardTransport*>{parts.hid.get(), parts.serialTransport.get()},
        std::move(wiring.timers), std::move(wiring.showStatus));
    if (wiring.feedLost) {
        // The feed thread calls the search through this raw pointer, so the thread must be gone
        // before search is destroyed.
        LinkSearch* search = parts.search.get();
        parts.feed = std::make_unique<FeedThread>([search] { return search->FeedFromThread(); },
                                                  std::move(wiring.feedLost));
    }
    return parts;
}
