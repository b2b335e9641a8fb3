/*
 * Opens, configures, reads and writes one serial device at a time, looked up by port name through
 * the map. Each kind of failure is reported once per device: bad settings as a message box, a busy
 * or denied port as a log note. OpenPort closes any held port first and sets held_ only on
 * success. WritePort and ReadPort move bytes through CommBuffer and do nothing while held_ is
 * empty.
 */
#include "link/SerialPort.h"

#include "core/Events.h"

#include <QStringList>

namespace {

constexpr int kInvalidSettingsError = 22; // EINVAL: the text itself is no line setting
constexpr int kMaxDropReads = 64;         // 16 KB a feed: far beyond what a board sends

// "PID 812 (/usr/sbin/ModemManager), PID 97 ([brltty])"; empty when none could be seen.
QString HoldersText(const std::vector<platform::DeviceHolder>& holders) {
    QStringList said;
    for (const platform::DeviceHolder& holder : holders)
        said << QStringLiteral("PID %1 (%2)").arg(holder.pid).arg(holder.command);
    return said.join(QStringLiteral(", "));
}

} // namespace

SerialPort::SerialPort(const MonitorState& state, platform::SerialLine& line, SerialPortMap map,
                       Notify messageBox, event::Log log, const platform::DeviceHolders* holders)
    : state_(state), line_(line), map_(std::move(map)), messageBox_(std::move(messageBox)),
      log_(std::move(log)), holders_(holders) {}

std::optional<platform::LineSettings> SerialPort::ParseSettings(const QString& settings) {
    const QStringList parts = settings.split(QLatin1Char(','));
    // The text needs exactly four comma fields and a one-character parity; the data and stop bits
    // only have to parse as integers.
    if (parts.size() != 4 || parts[1].trimmed().size() != 1)
        return std::nullopt;
    platform::LineSettings line;
    bool baudOk = false;
    bool dataOk = false;
    bool stopOk = false;
    line.baudRate = parts[0].trimmed().toInt(&baudOk);
    // For example, "9600,n,8,1" gives baud 9600, parity 'n', 8 data bits and 1 stop bit.
    line.parity = parts[1].trimmed().at(0).toLatin1();
    line.dataBits = parts[2].trimmed().toInt(&dataOk);
    line.stopBits = parts[3].trimmed().toInt(&stopOk);
    if (!baudOk || !dataOk || !stopOk || line.baudRate <= 0)
        return std::nullopt;
    return line;
}

int SerialPort::OpenPort(const QString& portName, const QString& settings) {
    // A port still held would otherwise stay open for good and lock its device.
    ClosePort();
    const QString device = map_.DevicePath(portName);
    // A name the map does not know fails quietly, with no box and no log.
    if (device.isEmpty())
        return 0;

    const std::optional<platform::LineSettings> line = ParseSettings(settings);
    if (!line) {
        // This key is shared with LineRefused, so one DCB box is shown per device, whichever of
        // the two checks failed.
        told_.Say(device + QStringLiteral("|dcb"), messageBox_,
                  QStringLiteral("无效设备 DCB 块 ") + settings + QStringLiteral(" 错误: ") +
                      QString::number(kInvalidSettingsError));
        return 0;
    }

    using Outcome = platform::SerialOpenResult::Outcome;
    const platform::SerialOpenResult result = line_.open(device, *line);
    switch (result.outcome) {
    case Outcome::Opened: {
        // held_ is written under heldLock_ so that PortHandle on another thread reads a whole
        // path.
        const std::lock_guard guard(heldLock_);
        held_ = device;
        return -1;
    }
    case Outcome::Missing:
        return 0;
    case Outcome::Busy:
        // The search goes on past it; who holds it is looked up once, when it is said.
        if (told_.First(device + QStringLiteral("|held")) && log_)
            log_(event::Note{
                event::LineId::SerialPortHeld,
                {device, holders_ ? HoldersText(holders_->holders(device)) : QString()}});
        return 0;
    case Outcome::Denied:
        if (told_.First(device) && log_)
            log_(event::Note{event::LineId::SerialPortDenied, {device, result.reason}});
        return 0;
    case Outcome::TerminalRefused:
        // held_ is never set for a refused setup, and ClosePort would skip an empty held_, so the
        // line is closed here.
        line_.close();
        told_.Say(device + QStringLiteral("|timeouts"), messageBox_,
                  QStringLiteral("端口超时设定无效 ") + portName + QStringLiteral(" 错误: ") +
                      QString::number(result.errorCode));
        return 0;
    case Outcome::LineRefused:
        line_.close();
        told_.Say(device + QStringLiteral("|dcb"), messageBox_,
                  QStringLiteral("无效设备 DCB 块 ") + settings + QStringLiteral(" 错误: ") +
                      QString::number(result.errorCode));
        return 0;
    }
    return 0;
}

void SerialPort::ClosePort() {
    if (held_.isEmpty())
        return;
    // The line is closed before held_ is cleared, so PortHandle keeps naming the device until the
    // close has finished.
    line_.close();
    const std::lock_guard guard(heldLock_);
    held_.clear();
}

QString SerialPort::PortHandle() const {
    const std::lock_guard guard(heldLock_);
    return held_;
}

bool SerialPort::WritePort(int n) {
    // n must be from 1 to kBufferSize, the number of bytes CommBuffer holds.
    if (held_.isEmpty() || n <= 0 || n > kBufferSize)
        return false;
    return line_.write(CommBuffer.data(), n);
}

int SerialPort::DropIncoming() {
    std::array<std::uint8_t, kBufferSize> scratch{};
    int dropped = 0;
    for (int i = 0; i < kMaxDropReads; ++i) {
        const int n = line_.read(scratch.data(), kBufferSize);
        dropped += n;
        // A short read means nothing more is waiting; a full read may leave more, so the loop goes
        // on for at most 64 reads.
        if (n < kBufferSize)
            break;
    }
    return dropped;
}

int SerialPort::ReadPort(int n) {
    if (held_.isEmpty() || n <= 0)
        return 0;
    // A request larger than kBufferSize is cut to it: n = 1000 reads at most 256 bytes.
    return line_.read(CommBuffer.data(), n > kBufferSize ? kBufferSize : n);
}
