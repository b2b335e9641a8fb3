/* The least a client can take from its start to its first feed: open the board's line, set it to
 * 9600 8N1 raw and write the feed byte. No search, no probe, no settings.
 *
 * Usage: brindlecove-bench-first-write <serial line> */
#include <fcntl.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <serial line>\n", argv[0]);
        return 2;
    }
    const int line = open(argv[1], O_RDWR | O_NOCTTY);
    if (line < 0) {
        perror(argv[1]);
        return 1;
    }
    struct termios settings;
    if (tcgetattr(line, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        tcsetattr(line, TCSANOW, &settings);
    }
    const unsigned char feed = 0x12;
    if (write(line, &feed, 1) != 1) {
        perror("write");
        return 1;
    }
    /* Stays until stopped, as a client would: the board's line stays open. */
    pause();
    return 0;
}
