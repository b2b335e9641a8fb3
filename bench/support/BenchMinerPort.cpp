/*
 * Serves one fixed HTTP answer on a loopback port the kernel picks, from a single thread that
 * polls a stop pipe, the listener and every open connection. The constructor builds the answer and
 * starts that thread; the destructor wakes it through the pipe and joins it, so the thread never
 * outlives the object. Each connection's bytes pile up until a blank line ends the headers, and
 * then the answer is written and the connection closed. In Silent mode no answer is written, and
 * connections are held until the client closes them. The connection and answer counters, with the
 * thread's own CPU time, let a bench see what a client did.
 */
#include "BenchMinerPort.h"

#include <arpa/inet.h>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <vector>

BenchMinerPort::BenchMinerPort(Mode mode, std::string body) : mode_(mode) {
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Binding the zeroed address asks for port 0, so the kernel chooses one; getsockname then
    // reads the chosen port back.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any step fails, the constructor returns before starting the thread, so the destructor
    // only closes the descriptors that were opened.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

BenchMinerPort::~BenchMinerPort() {
    if (thread_.joinable()) {
        // The byte makes the stop pipe readable, which ends the thread's blocking poll.
        [[maybe_unused]] const auto written = ::write(stop_[1], "x", 1);
        thread_.join();
    }
    for (const int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            ::close(fd);
}

QString BenchMinerPort::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

long long BenchMinerPort::threadCpuNanoseconds() const {
    clockid_t clock{};
    timespec t{};
    // Returns 0 when no thread runs or when the thread's CPU clock cannot be read.
    if (!thread_.joinable() ||
        ::pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void BenchMinerPort::serve() {
    std::map<int, std::string> open; // each connection's request so far
    for (;;) {
        std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [fd, request] : open)
            watched.push_back({fd, POLLIN, 0});
        // There is no timeout, so only the stop pipe, a new connection or client bytes wake the
        // loop; a failed poll, such as one cut short by a signal, is tried again.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents & POLLIN) {
            // One connection is accepted per wake, and the new descriptor joins the watched set on
            // the next pass.
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                open[fd];
                ++connections_;
            }
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            const int fd = watched[i].fd;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) { // the client gave up or closed
                ::close(fd);
                open.erase(fd);
                continue;
            }
            std::string& request = open[fd];
            request.append(buffer, static_cast<std::size_t>(got));
            if (mode_ == Mode::Silent || request.find("\r\n\r\n") == std::string::npos)
                continue;
            std::size_t sent = 0;
            // A short write is resumed where it stopped; a failed one ends the loop, yet the
            // answer is still counted and the connection closed.
            while (sent < response_.size()) {
                const ssize_t n = ::write(fd, response_.data() + sent, response_.size() - sent);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ++answers_;
            ::close(fd);
            open.erase(fd);
        }
    }
    for (const auto& [fd, request] : open)
        ::close(fd);
}

std::string MinerSummaryJson() {
    std::string gpus;
    // Eight entries with ids 0 to 7: each digit fills in the bus number and turns temperature into
    // 60 to 67 and fan into 70 to 77.
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            gpus += ',';
        const std::string n = std::to_string(i);
        gpus += "{\"id\":" + n + ",\"name\":\"GeForce RTX 3070\",\"bus\":\"0000:0" + n +
                ":00.0\",\"hashrate\":61234567,\"hashrate_minute\":61100000,"
                "\"temperature\":6" +
                n + ",\"fan\":7" + n +
                ",\"power\":117,\"shares\":{\"accepted\":1234,\"rejected\":1,\"invalid\":0},"
                "\"core_clock\":1500,\"memory_clock\":7000}";
    }
    return "{\"miner\":\"bench\",\"version\":\"1.0\",\"uptime\":86400,\"algorithm\":\"ethash\","
           "\"hashrate\":{\"total\":[489876536,489000000,488500000],\"highest\":495000000},"
           "\"pool\":{\"url\":\"stratum+tcp://pool.example:4444\",\"ping\":42},"
           "\"gpus\":[" +
           gpus + "]}";
}
