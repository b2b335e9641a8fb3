#include "support/LinkHarness.h"
#include "support/LinuxFiles.h"

LinkHarness::LinkHarness(const QStringList& serialDevices, platform::HidrawBus* bus) {
    state.Language = 1;
    state.TimeoutUnits = 18;
    log = std::make_unique<RunLog>(state, box, home.file(QStringLiteral("RunLog.txt")),
                                   SharedLinuxFiles());
    realBus = std::make_unique<platform::LinuxHidrawBus>(sysfs(), devfs());
    const auto write = [this](const event::Event& event) { log->Write(event); };
    serial = std::make_unique<SerialPort>(
        state, line, SerialPortMap(serialDevices, devfs()),
        [this](const QString& text) { messageBoxes << text; }, write);
    hid = std::make_unique<HidTransport>(bus ? *bus : *realBus, write);
    serialTransport = std::make_unique<SerialTransport>(*serial, [this] { return nowMs; });
    LinkSearch::Timers timers{[this] { ++found; }, [this] { ++lost; }};
    link = std::make_unique<LinkSearch>(
        state, *log, std::vector<BoardTransport*>{hid.get(), serialTransport.get()}, timers,
        [this](const QString& text) { statuses << text; });
}

QStringList LinkHarness::logLines() const {
    return box.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
