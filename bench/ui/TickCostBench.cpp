// Cost of the work that runs every second or at every start on the one UI thread: the run-time
// display refresh (labels and language table on the real window, offscreen), one run-log line
// (file opened, appended and closed), and reading config.inf at start-up.
//
// Usage: brindlecove-bench-tick [iterations]

#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "ui/FrmSerial.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

void Measure(const char* what, int iterations, const std::function<void(int)>& body) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        body(i);
    const double micros = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / iterations;
    std::printf("%-40s %10.1f us per call (%d calls)\n", what, micros, iterations);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;

    QTemporaryDir home;
    Environment env;
    env.home = home.path();
    ClientApp app(env, LinuxClientServices(env));
    FrmSerial window(app);
    app.StartUp();
    window.show();
    app.state().TimedRestartDays = 7;

    Measure("RefreshStatus (window, offscreen)", iterations, [&](int i) {
        app.state().RunSeconds = i;
        app.RefreshStatus();
        QCoreApplication::processEvents();
    });
    Measure("WriteLog (box and RunLog.txt)", iterations,
            [&](int) { app.runLog().WriteLog(QStringLiteral("系统重启...")); });
    Measure("LoadConfig (default config.inf)", iterations, [&](int) { app.config().LoadConfig(); });
    app.ShutDown();
    return 0;
}
