#include "app/ClientApp.h"
#include "app/Environment.h"
#include "core/Language.h"
#include "platform/Privileges.h"
#include "platform/TerminationSignal.h"
#include "ui/FrmSerial.h"
#include "ui/WebEngineBrowser.h"

#include <QApplication>
#include <QSysInfo>

#include <memory>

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
    if (env.vendorHost.isEmpty())
        env.vendorHost = QStringLiteral(BRINDLECOVE_VENDOR_HOST);
    env.noWebView = qEnvironmentVariable("BRINDLECOVE_NO_WEBVIEW") == QLatin1String("1");
    env.computerName = QSysInfo::machineHostName();
    env.executablePath = QCoreApplication::applicationFilePath();
    env.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    env.userHome = qEnvironmentVariable("HOME");
    return env;
}

} // namespace

int main(int argc, char** argv) {
    // The embedded browser view shares its GL contexts with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to run as root; for any other user it stays on.
    if (platform::RunningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication qtApp(argc, argv);
    ClientApp app(ReadEnvironment());
    FrmSerial window(app);
    std::unique_ptr<WebEngineBrowser> webBrowser1;
    if (!app.environment().noWebView) {
        webBrowser1 =
            std::make_unique<WebEngineBrowser>([&window] { return window.createWebBrowser(); });
        app.setBrowser(*webBrowser1);
    }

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
