// The service's shape with none of its work: a thread of its own writes the feed byte to the
// board on the absolute monotonic clock, and an otherwise empty Qt event loop ticks from a precise
// one-second timer of its own that does nothing; with --wake the feed's thread wakes the loop
// instead. The least a Qt program pays that feeds from its own thread and ticks its core every
// second: the floor under the service's idle CPU on this machine.
//
// Usage: brindlecove-bench-qt-feed-floor <serial line> [--wake]
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1"); // the loop the service runs on
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool wake = argc > 2 && std::strcmp(argv[2], "--wake") == 0;
    const int line = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0)
        return 1;
    std::thread([line, wake, &app] {
        timespec at{};
        ::clock_gettime(CLOCK_MONOTONIC, &at);
        for (;;) {
            ++at.tv_sec;
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            const char feed = 0x12;
            if (::write(line, &feed, 1) != 1)
                return;
            if (wake)
                QMetaObject::invokeMethod(
                    &app, [] {}, Qt::QueuedConnection);
        }
    }).detach();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    if (!wake)
        tick.start(1000);
    return app.exec();
}
