#include "app/CheckConfigCommand.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/HistoryCommand.h"
#include "app/ProgramEnvironment.h"
#include "core/Language.h"
#include "platform/Privileges.h"
#include "platform/TerminationSignal.h"
#include "ui/FrmSerial.h"
#include "ui/WebEngineBrowser.h"

#include <QApplication>
#include <QSysInfo>
#include <QTextStream>

#include <memory>

namespace {

// The only place that reads the environment.
Environment ReadEnvironment(const CommandLine& commandLine) {
    return MakeEnvironment(Face::Window, commandLine,
                           [](const char* name) { return qEnvironmentVariable(name); },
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
    ClientApp app(ReadEnvironment(commandLine));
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
