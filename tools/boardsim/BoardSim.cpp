// brindlecove-boardsim: a watchdog board without hardware, for trying the client and for tests.
//
//   --serial            a pseudo-terminal; its device path is printed on a line of its own
//   --link PATH         keep a symlink PATH to the current pseudo-terminal (it changes on replug)
//   --hid DIR           a hidraw tree under DIR (DIR/sys for BRINDLECOVE_SYSFS, DIR/dev for
//                       BRINDLECOVE_DEVFS), output report length 9
//   --version HHHH      the two version bytes of the probe answer, in hex (default 0105)
//   --answer-after MS   answer the probe MS milliseconds late, as a slow USB serial adapter does
//   --unplug-after S    unplug after S seconds ...
//   --replug-after S    ... and come back S seconds later
//   --unit-seconds S    length of one time-out unit (default 10), shorter to watch a time-out
//
// Every byte or report received is printed with a time stamp, and so is the moment the board
// would restart the PC: by command (0xFF) or when the time-out of the last feed runs out.
#include "HidTree.h"
#include "link/WatchdogProtocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tm local{};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::printf("[%s.%03ld] ", stamp, static_cast<long>(tv.tv_usec / 1000));
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

struct Options {
    bool serial = false;
    std::string link;
    std::string hidDir;
    unsigned version = 0x0105;
    int answerAfterMs = 0;
    double unplugAfter = -1;
    double replugAfter = -1;
    double unitSeconds = protocol::kSecondsPerUnit;
};

class Board {
public:
    explicit Board(const Options& options) : options_(options) {}

    bool Plug() {
        if (options_.serial && !openPty())
            return false;
        if (!options_.hidDir.empty() && !openHid())
            return false;
        plugged_ = true;
        return true;
    }

    void Unplug() {
        closeFd(ptyMaster_);
        closeFd(ptySlave_);
        if (!options_.link.empty())
            ::unlink(options_.link.c_str());
        closeFd(hidReader_);
        closeFd(hidKeeper_);
        if (!options_.hidDir.empty())
            boardsim::RemoveHidNode(hidNode());
        plugged_ = false;
        deadline_.reset(); // no power, no count-down
    }

    void Run() {
        const Clock::time_point start = Clock::now();
        bool unplugDone = false;
        bool replugDone = false;
        while (!g_stop) {
            std::vector<pollfd> fds;
            if (ptyMaster_ >= 0)
                fds.push_back({ptyMaster_, POLLIN, 0});
            if (hidReader_ >= 0)
                fds.push_back({hidReader_, POLLIN, 0});
            ::poll(fds.data(), fds.size(), pendingReply_ ? 5 : 50);
            for (const pollfd& p : fds) {
                if (!(p.revents & POLLIN))
                    continue;
                if (p.fd == ptyMaster_)
                    readSerial();
                else if (p.fd == hidReader_)
                    readHid();
            }
            checkDeadline();
            sendPendingReply();

            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (!unplugDone && options_.unplugAfter >= 0 && elapsed >= options_.unplugAfter) {
                unplugDone = true;
                Unplug();
                Say("unplugged");
            }
            if (unplugDone && !replugDone && options_.replugAfter >= 0 &&
                elapsed >= options_.unplugAfter + options_.replugAfter) {
                replugDone = true;
                if (!Plug())
                    return;
                Say("plugged in again");
            }
        }
    }

private:
    static void closeFd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    boardsim::HidNode hidNode() const {
        boardsim::HidNode node;
        node.sysfsRoot = options_.hidDir + "/sys";
        node.devfsRoot = options_.hidDir + "/dev";
        node.number = 0;
        node.descriptor = boardsim::BoardReportDescriptor();
        return node;
    }

    bool openPty() {
        ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptyMaster_ < 0 || ::grantpt(ptyMaster_) != 0 || ::unlockpt(ptyMaster_) != 0) {
            std::fprintf(stderr, "cannot open a pseudo-terminal: %s\n", std::strerror(errno));
            return false;
        }
        const char* name = ::ptsname(ptyMaster_);
        if (!name)
            return false;
        const std::string path = name;
        // Held open here so the master never sees a hang-up between the client's opens, and raw
        // so the client's restore-on-close leaves it raw.
        ptySlave_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptySlave_ >= 0) {
            termios tio{};
            ::tcgetattr(ptySlave_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(ptySlave_, TCSANOW, &tio);
        }
        if (!options_.link.empty()) {
            const std::string tmp = options_.link + ".new";
            ::unlink(tmp.c_str());
            if (::symlink(path.c_str(), tmp.c_str()) != 0 ||
                ::rename(tmp.c_str(), options_.link.c_str()) != 0) {
                std::fprintf(stderr, "cannot link %s: %s\n", options_.link.c_str(),
                             std::strerror(errno));
                return false;
            }
        }
        std::printf("%s\n", path.c_str());
        if (!options_.link.empty())
            std::printf("link %s\n", options_.link.c_str());
        std::fflush(stdout);
        return true;
    }

    bool openHid() {
        const boardsim::HidNode node = hidNode();
        std::string error;
        if (!boardsim::CreateHidNode(node, &error)) {
            std::fprintf(stderr, "cannot lay out the hidraw tree: %s\n", error.c_str());
            return false;
        }
        hidReader_ = ::open(node.devicePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A writer of our own keeps the reader from seeing end-of-file between the client's opens.
        hidKeeper_ = ::open(node.devicePath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (hidReader_ < 0 || hidKeeper_ < 0) {
            std::fprintf(stderr, "cannot open %s: %s\n", node.devicePath().c_str(),
                         std::strerror(errno));
            return false;
        }
        std::printf("BRINDLECOVE_SYSFS=%s\nBRINDLECOVE_DEVFS=%s\n", node.sysfsRoot.c_str(),
                    node.devfsRoot.c_str());
        std::fflush(stdout);
        return true;
    }

    void readSerial() {
        std::uint8_t bytes[256];
        const ssize_t n = ::read(ptyMaster_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            const std::uint8_t b = bytes[i];
            Say("serial byte 0x%02X", b);
            if (b == protocol::kProbeCommand) {
                pendingReply_ = Clock::now() + std::chrono::milliseconds(options_.answerAfterMs);
                sendPendingReply();
            } else {
                command(b);
            }
        }
    }

    void sendPendingReply() {
        if (!pendingReply_ || Clock::now() < *pendingReply_)
            return;
        pendingReply_.reset();
        const auto reply = protocol::ProbeReplyBytes(static_cast<std::uint16_t>(options_.version));
        if (::write(ptyMaster_, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()))
            Say("answered the probe: %02X %02X %02X", reply[0], reply[1], reply[2]);
    }

    void readHid() {
        std::uint8_t bytes[4096];
        const ssize_t n = ::read(hidReader_, bytes, sizeof bytes);
        constexpr ssize_t kReport = 9;
        for (ssize_t at = 0; at + kReport <= n; at += kReport) {
            std::string hex;
            char cell[4];
            for (ssize_t i = 0; i < kReport; ++i) {
                std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[at + i]);
                hex += cell;
            }
            Say("hid report %s", hex.c_str());
            command(bytes[at + static_cast<ssize_t>(protocol::kReportCommandIndex)]);
        }
    }

    void command(std::uint8_t b) {
        if (b == protocol::kResetCommand) {
            Say("RESTART: the PC would restart now (reset command)");
            deadline_.reset();
        } else if (protocol::IsFeedByte(b)) {
            feedSeconds_ = options_.unitSeconds * b;
            deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(feedSeconds_));
            Say("feed: restart in %g s without another feed", feedSeconds_);
        }
    }

    void checkDeadline() {
        if (deadline_ && Clock::now() >= *deadline_) {
            Say("RESTART: the PC would restart now (no feed for %g s)", feedSeconds_);
            deadline_.reset();
        }
    }

    Options options_;
    bool plugged_ = false;
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
    int hidReader_ = -1;
    int hidKeeper_ = -1;
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> pendingReply_;
    double feedSeconds_ = 0;
};

int Usage() {
    std::fprintf(
        stderr,
        "usage: brindlecove-boardsim [--serial [--link PATH] [--answer-after MS]] [--hid DIR]\n"
        "                            [--version HHHH]\n"
        "                            [--unplug-after S [--replug-after S]] [--unit-seconds S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--serial")
            options.serial = true;
        else if (arg == "--link" && hasValue)
            options.link = argv[++i];
        else if (arg == "--hid" && hasValue)
            options.hidDir = argv[++i];
        else if (arg == "--version" && hasValue)
            options.version = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 16)) & 0xFFFF;
        else if (arg == "--answer-after" && hasValue)
            options.answerAfterMs = std::atoi(argv[++i]);
        else if (arg == "--unplug-after" && hasValue)
            options.unplugAfter = std::atof(argv[++i]);
        else if (arg == "--replug-after" && hasValue)
            options.replugAfter = std::atof(argv[++i]);
        else if (arg == "--unit-seconds" && hasValue)
            options.unitSeconds = std::atof(argv[++i]);
        else
            return Usage();
    }
    if (!options.serial && options.hidDir.empty())
        return Usage();

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    Board board(options);
    if (!board.Plug()) {
        board.Unplug();
        return 1;
    }
    board.Run();
    board.Unplug();
    return 0;
}
