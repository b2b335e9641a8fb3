#include "app/CheckConfigCommand.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/ProgramEnvironment.h"
#include "app/linux/LinuxClientServices.h"
#include "core/Language.h"
#include "platform/linux/Privileges.h"
#include "platform/linux/TerminationSignal.h"
#include "ui/CoreThread.h"
#include "ui/FrmSerial.h"
#include "ui/QueuedBrowserView.h"
#include "ui/QueuedClientView.h"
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
    // The embedded browser view shares its GL contexts with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to run as root; for any other user it stays on.
    if (platform::RunningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication qtApp(argc, argv);
    const Environment env = ReadEnvironment(commandLine);
    // The core (link, feed, ticks, checks) runs on a thread of its own: a display that hangs or a
    // long layout never holds the feed. The window only shows what the core reports.
    CoreThread core;
    // The view is made in the window at the first address, once the window is there.
    FrmSerial* windowForView = nullptr;
    std::unique_ptr<WebEngineBrowser> webBrowser1;
    std::unique_ptr<QueuedBrowserView> queuedBrowser;
    if (!env.noWebView) {
        webBrowser1 = std::make_unique<WebEngineBrowser>(
            [&windowForView] { return windowForView->createWebBrowser(); });
        queuedBrowser = std::make_unique<QueuedBrowserView>(*webBrowser1, qtApp, core.context());
    }
    std::unique_ptr<ClientApp> app;
    core.run([&] {
        ClientServices services = LinuxClientServices(env);
        services.browser = queuedBrowser.get();
        app = std::make_unique<ClientApp>(env, std::move(services));
    });
    FrmSerial window(*app);
    windowForView = &window;
    // Made here: the window's native id is asked for on the window's thread.
    QueuedClientView view(window, window);

    // A stopped program (SIGTERM, Ctrl+C) closes like a closed window.
    platform::TerminationSignal termination([] { QCoreApplication::quit(); });

    core.run([&] {
        app->setView(view);
        app->StartUp();
        if (!termination.installed())
            app->runLog().box().append(
                Tr(app->state(), "无法接管停止信号: ", "Cannot handle the stop signal: ") +
                termination.error() + QStringLiteral("\r\n"));
    });
    // What start-up asked of the window (place, caption, minimised, the first page) before it
    // first shows: the web view, made at the first page, remakes the native window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    window.show();
    const int exitCode = qtApp.exec();
    core.run([&] {
        app->ShutDown();
        app.reset();
    });
    return exitCode;
}
