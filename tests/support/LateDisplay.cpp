#include "support/LateDisplay.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un SocketAddress(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    return address;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// One client's connection and the server's bytes held back for it.
struct Link {
    int client = -1;
    int server = -1;
    std::deque<std::pair<Clock::time_point, QByteArray>> held;
    bool broken = false;
};

} // namespace

bool LateDisplay::Start(const QByteArray& display, std::chrono::milliseconds delay) {
    delay_ = delay;
    serverSocket_ = "/tmp/.X11-unix/X" + display.mid(display.indexOf(':') + 1).split('.').front();
    for (int number = 200; number < 400 && listener_ < 0; ++number) {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        if (QFile::exists(QString::fromLatin1(path)))
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = SocketAddress(path);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(fd, 8) == 0) {
            listener_ = fd;
            listenPath_ = path;
            display_ = ':' + QByteArray::number(number);
        } else {
            ::close(fd);
        }
    }
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
        return false;
    thread_ = std::thread([this] { relay(); });
    return true;
}

LateDisplay::~LateDisplay() {
    if (thread_.joinable()) {
        ending_ = true;
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
    if (!listenPath_.isEmpty())
        ::unlink(listenPath_.constData());
}

void LateDisplay::relay() {
    std::vector<Link> links;
    char buffer[65536];
    while (!ending_) {
        // Due bytes first, then wait for more or for the next that falls due.
        auto next = Clock::now() + std::chrono::milliseconds(100);
        for (Link& link : links) {
            while (!link.held.empty() && link.held.front().first <= Clock::now()) {
                const QByteArray& bytes = link.held.front().second;
                link.broken |= !WriteAll(link.client, bytes.constData(), bytes.size());
                link.held.pop_front();
            }
            if (!link.held.empty())
                next = std::min(next, link.held.front().first);
        }
        for (auto it = links.begin(); it != links.end();) {
            if (it->broken && it->held.empty()) {
                ::close(it->client);
                ::close(it->server);
                it = links.erase(it);
            } else {
                ++it;
            }
        }

        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const Link& link : links) {
            fds.push_back({link.broken ? -1 : link.client, POLLIN, 0});
            fds.push_back({link.broken ? -1 : link.server, POLLIN, 0});
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        if (::poll(fds.data(), fds.size(), std::max<int>(0, static_cast<int>(wait.count()))) <= 0)
            continue;
        if (fds[1].revents != 0)
            break;
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& link = links[i];
            if (fds[2 + 2 * i].revents != 0) {
                const ssize_t got = ::recv(link.client, buffer, sizeof(buffer), 0);
                link.broken |= got <= 0 || !WriteAll(link.server, buffer, std::size_t(got));
            }
            if (fds[3 + 2 * i].revents != 0) {
                const ssize_t got = ::recv(link.server, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    link.broken = true;
                else
                    link.held.emplace_back(Clock::now() + delay_,
                                           QByteArray(buffer, static_cast<qsizetype>(got)));
            }
        }
        if (fds[0].revents != 0) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = SocketAddress(serverSocket_);
            if (client >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address),
                                         sizeof(address)) == 0) {
                links.push_back(Link{client, server, {}, false});
            } else {
                if (client >= 0)
                    ::close(client);
                ::close(server);
            }
        }
    }
    for (const Link& link : links) {
        ::close(link.client);
        ::close(link.server);
    }
}
