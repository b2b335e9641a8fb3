#include "app/CheckConfigCommand.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/HistoryCommand.h"
#include "app/ProgramEnvironment.h"
#include "app/linux/LinuxClientServices.h"
#include "core/Language.h"
#include "platform/linux/Privileges.h"
#include "platform/linux/TerminationSignal.h"
#include "ui/FrmSerial.h"
#include "ui/WebEngineBrowser.h"

#include <QApplication>
#include <QSysInfo>
#include <QTextStream>

#include <memory>

namespace {

// The only place that reads the environment.
Environment ReadEnvironment(const CommandLine& commandLine) {
    return MakeEnvironment(Face::Window, commandLine, EnvironmentVariable,
                           {QCoreApplication::applicationDirPath(),
                            QCoreApplication::applicationFilePath(), QSysInfo::machineHostName()});
}

} // namespace

int main(int argc, char** argv) {
    // The command line before any application object: --help and --version need no display,
    // and the web engine wants its attributes set before the first one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(Face::Window, arguments);
    if (commandLine.action == CommandLine::Action::Exit) {
        QTextStream(stdout) << commandLine.output;
        QTextStream(stderr) << commandLine.error;
        return commandLine.exitCode;
    }
    if (commandLine.checkConfig) {
        QCoreApplication qtApp(argc, argv);
        QTextStream out(stdout);
        return CheckConfigCommand(ReadEnvironment(commandLine), out);
    }
    if (commandLine.history) {
        QCoreApplication qtApp(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return HistoryCommand(ReadEnvironment(commandLine), out, err);
    }
    // The embedded browser view shares its GL contexts with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to run as root; for any other user it stays on.
    if (platform::RunningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication qtApp(argc, argv);
    const Environment env = ReadEnvironment(commandLine);
    ClientServices services = LinuxClientServices(env);
    // The view is made in the window at the first address, once the window is there.
    FrmSerial* windowForView = nullptr;
    std::unique_ptr<WebEngineBrowser> webBrowser1;
    if (!env.noWebView) {
        webBrowser1 = std::make_unique<WebEngineBrowser>(
            [&windowForView] { return windowForView->createWebBrowser(); });
        services.browser = webBrowser1.get();
    }
    ClientApp app(env, std::move(services));
    FrmSerial window(app);
    windowForView = &window;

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
