// Another program on a serial port, as ModemManager, brltty or a second client would hold it:
// port_holder DEVICE flock|exclusive opens the device, claims it that way, says "held" and keeps
// it until its standard input closes.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 1;
    const bool claimed = std::strcmp(argv[2], "flock") == 0 ? ::flock(fd, LOCK_EX | LOCK_NB) == 0
                                                            : ::ioctl(fd, TIOCEXCL) == 0;
    if (!claimed)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    // As a program that ends well: the mode belongs to the terminal, which the board's own end
    // keeps open.
    if (std::strcmp(argv[2], "exclusive") == 0)
        ::ioctl(fd, TIOCNXCL);
    return 0;
}
