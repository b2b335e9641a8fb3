#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A notify socket at `path`, as systemd holds one for a service (NOTIFY_SOCKET); an abstract one
// when `path` starts with '@'.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        const std::size_t length = std::min<std::size_t>(name.size(), sizeof address.sun_path - 1);
        std::memcpy(address.sun_path, name.constData(), length);
        const bool abstract = name.startsWith('@');
        if (abstract)
            address.sun_path[0] = '\0';
        const socklen_t size = abstract ? socklen_t(offsetof(sockaddr_un, sun_path) + length)
                                        : socklen_t(sizeof address);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool bound() const { return bound_; }
    // The messages waiting. The queue is short: a full one holds the sender up.
    std::vector<QByteArray> Receive() {
        std::vector<QByteArray> messages;
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
            messages.emplace_back(buffer, static_cast<qsizetype>(got));
        return messages;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};
