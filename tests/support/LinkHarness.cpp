#include "support/LinkHarness.h"
#include "support/LinuxFiles.h"

LinkHarness::LinkHarness(const QStringList& serialDevices, platform::HidrawBus* bus) {
    state.Language = 1;
    state.TimeoutUnits = 18;
    log = std::make_unique<RunLog>(state, box, home.file(QStringLiteral("RunLog.txt")),
                                   SharedLinuxFiles());
    realBus = std::make_unique<platform::LinuxHidrawBus>(sysfs(), devfs());
    parts = BuildLink(state, *log,
                      LinkWiring{line, SerialPortMap(serialDevices, devfs()), bus ? *bus : *realBus,
                                 [this](const QString& text) { messageBoxes << text; },
                                 LinkSearch::Timers{[this] { ++found; }, [this] { ++lost; }},
                                 [this](const QString& text) { statuses << text; },
                                 [this] { return nowMs; }});
    serial = parts.serialPort.get();
    hid = parts.hid.get();
    serialTransport = parts.serialTransport.get();
    link = parts.search.get();
}

QStringList LinkHarness::logLines() const {
    return box.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
