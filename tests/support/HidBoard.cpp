#include "support/HidBoard.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

HidBoard::HidBoard(const QString& sysfs, const QString& devfs, int number, std::uint16_t vendor,
                   std::uint16_t product) {
    node_.sysfsRoot = sysfs.toStdString();
    node_.devfsRoot = devfs.toStdString();
    node_.number = number;
    node_.vendor = vendor;
    node_.product = product;
    node_.descriptor = boardsim::BoardReportDescriptor();
}

HidBoard::~HidBoard() {
    unplug();
}

bool HidBoard::plug(bool listen) {
    std::string error;
    if (!boardsim::CreateHidNode(node_, &error))
        return false;
    if (!listen)
        return true;
    reader_ = ::open(node_.devicePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    keeper_ = ::open(node_.devicePath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return reader_ >= 0 && keeper_ >= 0;
}

void HidBoard::unplug() {
    if (reader_ >= 0)
        ::close(reader_);
    if (keeper_ >= 0)
        ::close(keeper_);
    reader_ = keeper_ = -1;
    boardsim::RemoveHidNode(node_);
}

QByteArray HidBoard::receive(int count, int timeoutMs) {
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (reader_ >= 0 && out.size() < count && timer.elapsed() < timeoutMs) {
        pollfd p{reader_, POLLIN, 0};
        ::poll(&p, 1, 10);
        char buf[256];
        const ssize_t n = ::read(reader_, buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
    }
    return out;
}
