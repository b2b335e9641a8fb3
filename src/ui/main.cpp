#include "core/Language.h"
#include "platform/TerminationSignal.h"
#include "ui/ClientApp.h"
#include "ui/Environment.h"
#include "ui/FrmSerial.h"

#include <QApplication>

namespace {

// The only place that reads the environment.
Environment ReadEnvironment() {
    Environment env;
    env.home = qEnvironmentVariable("BRINDLECOVE_HOME");
    if (env.home.isEmpty())
        env.home = QCoreApplication::applicationDirPath();
    env.serialPorts = qEnvironmentVariable("BRINDLECOVE_SERIAL_PORTS");
    env.sysfsRoot = qEnvironmentVariable("BRINDLECOVE_SYSFS");
    env.devfsRoot = qEnvironmentVariable("BRINDLECOVE_DEVFS");
    env.vendorHost = qEnvironmentVariable("BRINDLECOVE_VENDOR_HOST");
    env.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    env.userHome = qEnvironmentVariable("HOME");
    return env;
}

} // namespace

int main(int argc, char** argv) {
    // The embedded browser view shares its GL contexts with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qtApp(argc, argv);
    ClientApp app(ReadEnvironment());
    FrmSerial window(app);

    // A stopped program (SIGTERM, Ctrl+C) closes like a closed window.
    platform::TerminationSignal termination([] { QCoreApplication::quit(); });
    QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, &app, [&app] { app.ShutDown(); });

    app.StartUp();
    if (!termination.installed())
        app.runLog().box().append(
            Tr(app.state(), "无法接管停止信号: ", "Cannot handle the stop signal: ") +
            termination.error() + QStringLiteral("\r\n"));
    window.show();
    return qtApp.exec();
}
