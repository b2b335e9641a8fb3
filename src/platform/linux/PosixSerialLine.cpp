#include "platform/linux/PosixSerialLine.h"

#include "platform/linux/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

using Outcome = SerialOpenResult::Outcome;

// The numbers the user's message boxes have always shown: Qt's QSerialPort::SerialPortError
// values for the same system errors, so a message reads as it did before.
enum QtSerialPortError {
    kNoError = 0,
    kDeviceNotFoundError = 1,
    kPermissionError = 2,
    kResourceError = 6,
    kUnsupportedOperationError = 7,
    kUnknownError = 8,
};

int MessageCode(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
        return kDeviceNotFoundError;
    case EACCES:
    case EPERM:
    case EBUSY:
        return kPermissionError;
    case EAGAIN:
    case EIO:
    case EBADF:
        return kResourceError;
    case EINVAL:
    case ENOTTY:
        return kUnsupportedOperationError;
    default:
        return kUnknownError;
    }
}

SerialOpenResult Refused(Outcome outcome, int error, int code) {
    SerialOpenResult result;
    result.outcome = outcome;
    result.errorCode = code;
    result.reason = ErrorText(error);
    return result;
}

SerialOpenResult Refused(Outcome outcome, int error) {
    return Refused(outcome, error, MessageCode(error));
}

Outcome OpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return Outcome::Missing;
    case EBUSY:
        return Outcome::Busy;
    case EACCES:
    case EPERM:
        return Outcome::Denied;
    default:
        return Outcome::TerminalRefused;
    }
}

speed_t SpeedOf(int baudRate) {
    switch (baudRate) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 576000:
        return B576000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 1152000:
        return B1152000;
    case 1500000:
        return B1500000;
    case 2000000:
        return B2000000;
    case 2500000:
        return B2500000;
    case 3000000:
        return B3000000;
    case 3500000:
        return B3500000;
    case 4000000:
        return B4000000;
    default:
        return B0;
    }
}

bool ParityFlags(char letter, tcflag_t* flags) {
    switch (letter) {
    case 'n':
    case 'N':
        *flags = 0;
        return true;
    case 'e':
    case 'E':
        *flags = PARENB;
        return true;
    case 'o':
    case 'O':
        *flags = PARENB | PARODD;
        return true;
    case 'm':
    case 'M':
        *flags = PARENB | PARODD | CMSPAR;
        return true;
    case 's':
    case 'S':
        *flags = PARENB | CMSPAR;
        return true;
    default:
        return false;
    }
}

bool DataBitsFlag(int dataBits, tcflag_t* flag) {
    switch (dataBits) {
    case 5:
        *flag = CS5;
        return true;
    case 6:
        *flag = CS6;
        return true;
    case 7:
        *flag = CS7;
        return true;
    case 8:
        *flag = CS8;
        return true;
    default:
        return false;
    }
}

// Raw bytes, the asked rate and frame, no flow control of either kind, modem lines ignored.
// False when the settings are no line this layer knows.
bool MakeLine(const LineSettings& settings, termios* tio) {
    const speed_t speed = SpeedOf(settings.baudRate);
    tcflag_t parity = 0;
    tcflag_t size = 0;
    if (speed == B0 || !ParityFlags(settings.parity, &parity) ||
        !DataBitsFlag(settings.dataBits, &size) ||
        (settings.stopBits != 1 && settings.stopBits != 2))
        return false;
    ::cfmakeraw(tio);
    tio->c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio->c_iflag |= IGNPAR; // a byte with a parity or framing error is dropped, not marked
    if (parity != 0)
        tio->c_iflag |= INPCK;
    tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio->c_cflag |= size | parity | CLOCAL | CREAD;
    if (settings.stopBits == 2)
        tio->c_cflag |= CSTOPB;
    tio->c_cc[VMIN] = 0; // reads never wait, whatever the descriptor's flags
    tio->c_cc[VTIME] = 0;
    return ::cfsetispeed(tio, speed) == 0 && ::cfsetospeed(tio, speed) == 0;
}

} // namespace

PosixSerialLine::~PosixSerialLine() {
    close();
}

SerialOpenResult PosixSerialLine::open(const QString& devicePath, const LineSettings& settings) {
    close();
    const QByteArray path = devicePath.toLocal8Bit();
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        return Refused(OpenFailure(error), error);
    }
    fd_ = fd;
    // errno is taken before close(), whose own calls may change it.
    const auto refuse = [this](Outcome outcome) {
        const int error = errno;
        close();
        return Refused(outcome, error);
    };

    // The flock first: a port another program holds must keep its exclusive mode untouched.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return refuse(Outcome::TerminalRefused);
        close();
        return Refused(Outcome::Busy, EWOULDBLOCK, kPermissionError);
    }
#ifdef TIOCGEXCL
    // The exclusive mode keeps other users out, not root: a port another program has claimed
    // that way is theirs all the same.
    int claimed = 0;
    if (::ioctl(fd_, TIOCGEXCL, &claimed) == 0 && claimed != 0) {
        close();
        return Refused(Outcome::Busy, EBUSY, kPermissionError);
    }
#endif
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0 || ::ioctl(fd_, TIOCEXCL) != 0)
        return refuse(Outcome::TerminalRefused);
    exclusive_ = true;

    if (!MakeLine(settings, &tio)) {
        close();
        // Settings no serial line has; the message boxes have always said 0 for them.
        return Refused(Outcome::LineRefused, EINVAL,
                       SpeedOf(settings.baudRate) == B0 ? kUnsupportedOperationError : kNoError);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return refuse(Outcome::LineRefused);
    SerialOpenResult opened;
    opened.outcome = Outcome::Opened;
    return opened;
}

void PosixSerialLine::close() {
    if (fd_ < 0)
        return;
    // The exclusive mode belongs to the terminal, not to this descriptor: left set, it would
    // outlive the close while anyone else holds the terminal open.
    if (exclusive_)
        ::ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool PosixSerialLine::write(const std::uint8_t* data, int size) {
    if (fd_ < 0 || size < 0)
        return false;
    // The kernel takes the bytes at once or says why not: EIO once the board is unplugged,
    // EAGAIN on a line that no longer drains. A short write is a line that no longer drains.
    ssize_t n = 0;
    do {
        n = ::write(fd_, data, static_cast<std::size_t>(size));
    } while (n < 0 && errno == EINTR);
    return n == size;
}

int PosixSerialLine::read(std::uint8_t* data, int max) {
    if (fd_ < 0 || max <= 0)
        return 0;
    // Nothing is buffered here: what the device sends past this read waits in the kernel's
    // bounded line buffer, and a device that keeps sending is held back there.
    ssize_t n = 0;
    do {
        n = ::read(fd_, data, static_cast<std::size_t>(max));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : static_cast<int>(n);
}

} // namespace platform
