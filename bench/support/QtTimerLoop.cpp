// The reference loop's one byte a second, sent from a precise QTimer in an otherwise empty Qt
// program: what any program that sleeps in Qt's event loop pays for its wakeup.
#include "ReferencePty.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ReferencePty pty;
    if (!pty.Open())
        return 1;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&pty] { pty.SendByte(); });
    timer.start(1000);
    return app.exec();
}
