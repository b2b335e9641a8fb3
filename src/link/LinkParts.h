#pragma once

#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "link/FeedThread.h"
#include "link/HidTransport.h"
#include "link/LinkSearch.h"
#include "link/SerialPort.h"
#include "link/SerialPortMap.h"
#include "link/SerialTransport.h"
#include "platform/DeviceHolders.h"
#include "platform/HidrawBus.h"
#include "platform/SerialLine.h"

#include <functional>
#include <memory>

// What the link reaches of its owner: the machine's serial devices and hidraw tree, and where
// its boxes, its status and its switches go.
struct LinkWiring {
    platform::SerialLine& serialLine;
    SerialPortMap serialPorts;
    platform::HidrawBus& hidrawBus;
    // The serial configuration failures' message box.
    std::function<void(const QString&)> messageBox;
    LinkSearch::Timers timers;
    LinkSearch::ShowStatus showStatus;
    // The search's clock on the serial line; none: the steady clock.
    SerialTransport::Clock serialClock = {};
    // Called on the feed's own thread when its feed finds the board gone; none: no feed thread.
    std::function<void()> feedLost = {};
    // Who holds a serial port that cannot be opened; none: the line says only that it is held.
    const platform::DeviceHolders* serialHolders = nullptr;
};

// The watchdog link as the program builds it: the serial port and the HID device, each behind its
// transport, the search over both and the feed's own thread. Declared in the order they are made;
// they go in the reverse one, the feed before the link it feeds through.
struct LinkParts {
    std::unique_ptr<SerialPort> serialPort;
    std::unique_ptr<HidTransport> hid;
    std::unique_ptr<SerialTransport> serialTransport;
    std::unique_ptr<LinkSearch> search;
    std::unique_ptr<FeedThread> feed;
};

LinkParts BuildLink(MonitorState& state, RunLog& log, LinkWiring wiring);
