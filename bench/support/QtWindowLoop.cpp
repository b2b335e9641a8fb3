// The reference loop's one byte a second, sent from a precise QTimer in a Qt window that shows
// nothing but a running time, set into a label with that second: what any window program that
// shows a changing text pays for its wakeup, its repaint and the flush to the X server.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    const int line = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
    if (line < 0)
        return 1;
    QLabel label(QStringLiteral("0 days 00:00:00"));
    label.resize(300, 60);
    label.show();
    int seconds = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const char byte = 0x12;
        [[maybe_unused]] const auto written = ::write(line, &byte, 1);
        char sink[64]; // nobody else reads the master: keep it from filling
        [[maybe_unused]] const auto got = ::read(master, sink, sizeof sink);
        ++seconds;
        const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        label.setText(
            QStringLiteral("%1 days %2:%3:%4")
                .arg(seconds / 86400)
                .arg(two(seconds / 3600 % 24), two(seconds / 60 % 60), two(seconds % 60)));
    });
    timer.start(1000);
    return app.exec();
}
