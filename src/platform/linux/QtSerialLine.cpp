#include "platform/linux/QtSerialLine.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace platform {
namespace {

// What the serial layer keeps of what arrived and nobody has read yet. Past it the bytes wait in
// the kernel, whose buffer is bounded too, and a peer that keeps sending is held back.
constexpr qint64 kReadBufferBytes = 4096;

QSerialPort::Parity ParityOf(char letter, bool* ok) {
    *ok = true;
    switch (letter) {
    case 'n':
    case 'N':
        return QSerialPort::NoParity;
    case 'e':
    case 'E':
        return QSerialPort::EvenParity;
    case 'o':
    case 'O':
        return QSerialPort::OddParity;
    case 'm':
    case 'M':
        return QSerialPort::MarkParity;
    case 's':
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        *ok = false;
        return QSerialPort::NoParity;
    }
}

} // namespace

SerialOpenResult QtSerialLine::open(const QString& devicePath, const LineSettings& settings) {
    close();
    SerialOpenResult result;
    // Most of the sixteen names have no device; a stat spares them the serial layer's lock file
    // (written and synced to the disk on every open).
    if (!QFileInfo::exists(devicePath)) {
        result.outcome = SerialOpenResult::Outcome::Missing;
        return result;
    }
    port_.setPortName(devicePath);
    port_.setReadBufferSize(kReadBufferBytes);
    port_.clearError();
    if (!port_.open(QIODevice::ReadWrite)) {
        result.errorCode = port_.error();
        result.reason = port_.errorString();
        switch (port_.error()) {
        case QSerialPort::DeviceNotFoundError:
            result.outcome = SerialOpenResult::Outcome::Missing;
            break;
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError: {
            // The serial layer says "permission" both for a port held elsewhere and for a node
            // this user may not open; only the second one is worth telling the user about.
            const QByteArray path = devicePath.toLocal8Bit();
            const bool denied = ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
            result.outcome =
                denied ? SerialOpenResult::Outcome::Denied : SerialOpenResult::Outcome::Busy;
            break;
        }
        default:
            result.outcome = QFileInfo::exists(devicePath)
                                 ? SerialOpenResult::Outcome::TerminalRefused
                                 : SerialOpenResult::Outcome::Missing;
            break;
        }
        return result;
    }
    if (!applySettings(settings)) {
        result.outcome = SerialOpenResult::Outcome::LineRefused;
        result.errorCode = port_.error();
        result.reason = port_.errorString();
        port_.close();
        return result;
    }
    result.outcome = SerialOpenResult::Outcome::Opened;
    return result;
}

bool QtSerialLine::applySettings(const LineSettings& settings) {
    bool parityOk = false;
    const QSerialPort::Parity parity = ParityOf(settings.parity, &parityOk);
    const bool dataOk = settings.dataBits >= 5 && settings.dataBits <= 8;
    const bool stopOk = settings.stopBits == 1 || settings.stopBits == 2;
    if (!parityOk || !dataOk || !stopOk) {
        port_.setBaudRate(settings.baudRate); // leaves a readable error behind
        return false;
    }
    return port_.setBaudRate(settings.baudRate) &&
           port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
           port_.setParity(parity) &&
           port_.setStopBits(settings.stopBits == 1 ? QSerialPort::OneStop
                                                    : QSerialPort::TwoStop) &&
           port_.setFlowControl(QSerialPort::NoFlowControl);
}

void QtSerialLine::close() {
    if (port_.isOpen())
        port_.close();
}

bool QtSerialLine::isOpen() const {
    return port_.isOpen();
}

bool QtSerialLine::write(const std::uint8_t* data, int size) {
    if (!port_.isOpen() || size < 0)
        return false;
    // Straight into the port's non-blocking descriptor, past the serial layer's buffer, which
    // would only empty from the event loop or with a wait: the kernel takes the bytes at once
    // or says why not (EIO once the board is unplugged, EAGAIN on a line that no longer drains).
    ssize_t n = 0;
    do {
        n = ::write(port_.handle(), data, static_cast<std::size_t>(size));
    } while (n < 0 && errno == EINTR);
    return n == size;
}

int QtSerialLine::read(std::uint8_t* data, int max) {
    if (!port_.isOpen() || max <= 0)
        return 0;
    // Pull in what the kernel holds without waiting; the event loop may have done so already.
    if (port_.bytesAvailable() < max)
        port_.waitForReadyRead(0);
    const qint64 n = port_.read(reinterpret_cast<char*>(data), max);
    return n < 0 ? 0 : static_cast<int>(n);
}

} // namespace platform
