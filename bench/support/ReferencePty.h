#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// The reference programs' pseudo-terminal: each byte goes in at the line, as the feed goes to a
// board, and is read back at the master, which nobody else reads, so it never fills.
class ReferencePty {
public:
    bool Open() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return false;
        line_ = ::open(::ptsname(master_), O_WRONLY | O_NOCTTY);
        return line_ >= 0;
    }
    void SendByte() const {
        const char byte = 0x12;
        [[maybe_unused]] const auto written = ::write(line_, &byte, 1);
        char sink[64];
        [[maybe_unused]] const auto got = ::read(master_, sink, sizeof sink);
    }

private:
    int master_ = -1;
    int line_ = -1;
};
