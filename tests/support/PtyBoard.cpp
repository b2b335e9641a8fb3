#include "support/PtyBoard.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyBoard::PtyBoard(QString linkPath) : link_(std::move(linkPath)) {}

PtyBoard::~PtyBoard() {
    unplug();
}

bool PtyBoard::plug() {
    unplug();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return false;
    const char* name = ::ptsname(master_);
    if (!name)
        return false;
    // Held open so the master never reads a hang-up between the client's opens; raw so the
    // client's restore-on-close leaves the line raw.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return false;
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    QFile::remove(link_);
    return QFile::link(QString::fromLocal8Bit(name), link_);
}

void PtyBoard::unplug() {
    stopFlood();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
    QFile::remove(link_);
}

QByteArray PtyBoard::drain() {
    QByteArray out;
    if (master_ < 0)
        return out;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

std::vector<qint64> PtyBoard::arrivalTimes(int windowMs) {
    std::vector<qint64> times;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < windowMs) {
        const QByteArray got = receive(1, 50);
        for (int i = 0; i < got.size(); ++i)
            times.push_back(clock.elapsed());
    }
    return times;
}

QByteArray PtyBoard::receive(int count, int timeoutMs) {
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (master_ >= 0 && out.size() < count && timer.elapsed() < timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 10);
        out += drain();
    }
    return out;
}

bool PtyBoard::send(const QByteArray& bytes) {
    return master_ >= 0 && ::write(master_, bytes.constData(), bytes.size()) == bytes.size();
}

bool PtyBoard::answerProbe(std::uint8_t high, std::uint8_t low, int timeoutMs) {
    const QByteArray got = receive(1, timeoutMs);
    if (got != QByteArray(1, char(0x80)))
        return false;
    const char reply[3] = {char(0x81), char(high), char(low)};
    return sendToClient(QByteArray(reply, 3), timeoutMs);
}

bool PtyBoard::sendToClient(const QByteArray& bytes, int timeoutMs) {
    if (!send(bytes))
        return false;
    pollfd p{slave_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

bool PtyBoard::answerArrivedProbe(std::uint8_t high, std::uint8_t low) {
    if (!drain().contains(char(0x80)))
        return false;
    const char reply[3] = {char(0x81), char(high), char(low)};
    return send(QByteArray(reply, 3));
}

bool PtyBoard::startFlood() {
    if (master_ < 0 || flooding_)
        return false;
    flooding_ = true;
    flooded_ = 0;
    flood_ = std::thread([this] {
        const QByteArray chunk(4096, char(0x55));
        while (flooding_) {
            const ssize_t n = ::write(master_, chunk.constData(), chunk.size());
            if (n > 0) {
                flooded_ += n;
                continue;
            }
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10); // the line is full until the client reads
        }
    });
    return true;
}

qint64 PtyBoard::stopFlood() {
    flooding_ = false;
    if (flood_.joinable())
        flood_.join();
    return flooded_;
}
