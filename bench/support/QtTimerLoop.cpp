// The reference loop's one byte a second, sent from a precise QTimer in an otherwise empty Qt
// program: what any program that sleeps in Qt's event loop pays for its wakeup.
#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    const int line = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
    if (line < 0)
        return 1;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [master, line] {
        const char byte = 0x12;
        [[maybe_unused]] const auto written = ::write(line, &byte, 1);
        char sink[64]; // nobody else reads the master: keep it from filling
        [[maybe_unused]] const auto got = ::read(master, sink, sizeof sink);
    });
    timer.start(1000);
    return app.exec();
}
