#pragma once

#include "core/LogBox.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "link/LinkParts.h"
#include "platform/linux/LinuxHidrawBus.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/TempHome.h"

#include <QStringList>

#include <memory>

// The whole link as the program builds it (BuildLink, without the feed's thread), over a temporary
// program folder, a temporary hidraw tree (<home>/sys, <home>/dev) and the serial devices a test
// names.
class LinkHarness {
public:
    explicit LinkHarness(const QStringList& serialDevices, platform::HidrawBus* bus = nullptr);

    QString sysfs() const { return home.file(QStringLiteral("sys")); }
    QString devfs() const { return home.file(QStringLiteral("dev")); }
    // The messages of the log box, one per line.
    QStringList logLines() const;

    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    std::unique_ptr<RunLog> log;
    platform::PosixSerialLine line;
    std::unique_ptr<platform::LinuxHidrawBus> realBus;
    LinkParts parts;
    // The parts by name.
    SerialPort* serial = nullptr;
    HidTransport* hid = nullptr;
    SerialTransport* serialTransport = nullptr;
    LinkSearch* link = nullptr;
    QStringList messageBoxes;
    QStringList statuses;
    int found = 0;
    // The search's clock: it moves only when a test moves it.
    std::int64_t nowMs = 0;
    int lost = 0;
};
