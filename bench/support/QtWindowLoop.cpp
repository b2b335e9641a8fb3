// The reference loop's one byte a second, sent from a precise QTimer in a Qt window that shows
// nothing but a running time, set into a label with that second: what any window program that
// shows a changing text pays for its wakeup, its repaint and the flush to the X server.
#include "ReferencePty.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ReferencePty pty;
    if (!pty.Open())
        return 1;
    QLabel label(QStringLiteral("0 days 00:00:00"));
    label.resize(300, 60);
    label.show();
    int seconds = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        pty.SendByte();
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
