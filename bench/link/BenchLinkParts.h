#pragma once

#include "core/LogBox.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "link/HidTransport.h"
#include "link/LinkSearch.h"
#include "link/SerialPort.h"
#include "link/SerialTransport.h"
#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/LinuxHidrawBus.h"
#include "platform/linux/PosixSerialLine.h"

#include <QString>
#include <QStringList>

// What a link search runs on, wired as the client wires it, in English: the serial layer over
// `ports`, the hidraw tree under `root`/sys and `root`/dev, the run log in `root`.
struct BenchLinkParts {
    // clock: the serial search's milliseconds; empty for the real one.
    BenchLinkParts(const QStringList& ports, const QString& root, SerialTransport::Clock clock = {})
        : log(state, box, root + QStringLiteral("/RunLog.txt"),
              std::make_shared<platform::LinuxFileSync>()),
          bus(root + QStringLiteral("/sys"), root + QStringLiteral("/dev")),
          serial(state, line, SerialPortMap(ports, root + QStringLiteral("/dev")), nullptr,
                 nullptr),
          hid(bus, nullptr), serialTransport(serial, std::move(clock)) {
        state.Language = 1;
    }

    MonitorState state;
    MemoryLogBox box;
    RunLog log;
    platform::PosixSerialLine line;
    platform::LinuxHidrawBus bus;
    SerialPort serial;
    HidTransport hid;
    SerialTransport serialTransport;

    // The search over both transports, HID first, as the client runs it.
    std::vector<BoardTransport*> transports() { return {&hid, &serialTransport}; }
};
