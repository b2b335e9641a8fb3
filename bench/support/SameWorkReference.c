/* The service's per-second work and nothing else, as a plain C program would do it: on a timerfd
 * under epoll, each second a read of what the board sent and the feed byte written to the line,
 * a count of the display controllers under <sysfs>/bus/pci/devices (the folder kept open, a class
 * file read again only when it changed), and at half the manager's watchdog timeout a WATCHDOG=1
 * datagram to $NOTIFY_SOCKET from one socket kept open. The footprint of a client that costs no
 * more than its work.
 *
 * Usage: brindlecove-bench-same-work <serial line> <sysfs root> */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMaxDevices = 256 };

struct Known {
    char name[NAME_MAX + 1];
    ino_t inode;
    struct timespec changed;
    int classCode;
};

static struct Known known[kMaxDevices];
static int knownCount;

static int CountDisplayControllers(DIR* dir) {
    rewinddir(dir);
    const int dirFd = dirfd(dir);
    int count = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char path[NAME_MAX + sizeof "/class"];
        snprintf(path, sizeof path, "%s/class", entry->d_name);
        struct stat file;
        if (fstatat(dirFd, path, &file, 0) != 0)
            continue;
        int i = 0;
        while (i < knownCount && strcmp(known[i].name, entry->d_name) != 0)
            ++i;
        if (i == knownCount || known[i].inode != file.st_ino ||
            known[i].changed.tv_sec != file.st_ctim.tv_sec ||
            known[i].changed.tv_nsec != file.st_ctim.tv_nsec) {
            const int fd = openat(dirFd, path, O_RDONLY | O_CLOEXEC);
            char text[64];
            const ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
            if (fd >= 0)
                close(fd);
            if (n < 0 || (i == knownCount && knownCount == kMaxDevices))
                continue;
            text[n] = '\0';
            if (i == knownCount)
                ++knownCount;
            snprintf(known[i].name, sizeof known[i].name, "%s", entry->d_name);
            known[i].inode = file.st_ino;
            known[i].changed = file.st_ctim;
            known[i].classCode = (int)strtol(text, NULL, 0);
        }
        if ((known[i].classCode >> 16) == 0x03)
            ++count;
    }
    return count;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <serial line> <sysfs root>\n", argv[0]);
        return 2;
    }
    const int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct termios tio;
    if (line < 0 || tcgetattr(line, &tio) != 0) {
        perror(argv[1]);
        return 1;
    }
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(line, TCSANOW, &tio);

    char devices[4096];
    snprintf(devices, sizeof devices, "%s/bus/pci/devices", argv[2]);
    DIR* dir = opendir(devices);
    if (!dir) {
        perror(devices);
        return 1;
    }

    /* The notify socket: a path, or an abstract name after '@'. */
    const char* notifyName = getenv("NOTIFY_SOCKET");
    const char* watchdogUsec = getenv("WATCHDOG_USEC");
    const long pulseEvery = watchdogUsec ? atol(watchdogUsec) / 2000000 : 0;
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    socklen_t addressLength = 0;
    int notify = -1;
    if (notifyName && *notifyName && strlen(notifyName) < sizeof address.sun_path) {
        memcpy(address.sun_path, notifyName, strlen(notifyName));
        if (notifyName[0] == '@')
            address.sun_path[0] = '\0';
        addressLength = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + strlen(notifyName) +
                                    (notifyName[0] == '/'));
        notify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    struct itimerspec period = {.it_interval = {1, 0}};
    clock_gettime(CLOCK_MONOTONIC, &period.it_value);
    ++period.it_value.tv_sec;
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &period, NULL);
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event event = {.events = EPOLLIN, .data.fd = timer};
    epoll_ctl(poller, EPOLL_CTL_ADD, timer, &event);

    const unsigned char feed = 0x12;
    long tick = 0;
    for (;;) {
        struct epoll_event ready;
        if (epoll_wait(poller, &ready, 1, -1) != 1)
            continue;
        unsigned long long expirations;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations)
            continue;
        unsigned char answer[256];
        if (read(line, answer, sizeof answer) < 0) {
            /* nothing came: the usual case */
        }
        if (write(line, &feed, 1) != 1)
            return 1;
        if (CountDisplayControllers(dir) < 0)
            return 1;
        if (notify >= 0 && pulseEvery > 0 && ++tick % pulseEvery == 0)
            sendto(notify, "WATCHDOG=1", 10, MSG_NOSIGNAL, (const struct sockaddr*)&address,
                   addressLength);
    }
    return 0;
}
