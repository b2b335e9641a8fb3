#include "app/CheckConfigCommand.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/HistoryCommand.h"
#include "app/ProgramEnvironment.h"
#include "app/SingleClient.h"
#include "app/linux/LinuxClientServices.h"
#include "core/Events.h"
#include "platform/linux/FlockInstanceLock.h"
#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/Privileges.h"
#include "platform/linux/StandardDescriptors.h"
#include "platform/linux/TerminationSignal.h"
#include "platform/linux/WriteSignals.h"
#include "platform/linux/XDisplay.h"
#include "ui/CoreThread.h"
#include "ui/DisplayLossNote.h"
#include "ui/FrmSerial.h"
#include "ui/QueuedBrowserView.h"
#include "ui/QueuedClientView.h"
#include "ui/WebEngineQuiet.h"
#include "ui/WebViewLoader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>

#include <memory>

#if BRINDLECOVE_WEBVIEW && defined(__SANITIZE_ADDRESS__)
// The sanitized test build: Qt WebEngine's own code frees some objects through a base of another
// size, which the address sanitizer would stop the program on; it reads this from the program.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif

namespace {

// The only place that reads the environment.
Environment ReadEnvironment(const CommandLine& commandLine) {
    return MakeEnvironment(Face::Window, commandLine, EnvironmentVariable,
                           {QCoreApplication::applicationDirPath(),
                            QCoreApplication::applicationFilePath(), QSysInfo::machineHostName()});
}

// Known before the application object, which the shared GL contexts of the web view must precede.
bool WebViewWanted(const CommandLine& commandLine) {
    return BRINDLECOVE_WEBVIEW && !commandLine.noWebView &&
           qEnvironmentVariable("BRINDLECOVE_NO_WEBVIEW") != QLatin1String("1");
}

// Only the X11 platform is checked; Qt's others (offscreen for the tests) speak for themselves.
bool OnX11() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    return platform.isEmpty() ? qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland")
                              : platform.startsWith(QLatin1String("xcb"));
}

#if BRINDLECOVE_WEBVIEW
// Beside the program in a build tree, else in the private folder of an install, found from the
// program's own folder so that any prefix works.
QString WebViewModulePath() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath(QStringLiteral(BRINDLECOVE_WEBVIEW_MODULE));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder.filePath(QStringLiteral("../lib/brindlecove/") +
                                                  QStringLiteral(BRINDLECOVE_WEBVIEW_MODULE)));
}
#endif

} // namespace

int main(int argc, char** argv) {
    // First: a reader of standard error that goes must not end the run between two feeds.
    platform::IgnoreWriteSignals();
    // Before anything is opened: a closed 0, 1 or 2 would be taken by the first file or pipe.
    if (!platform::OpenStandardDescriptors())
        return 1;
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
        QTextStream err(stderr);
        if (!commandLine.checkFiles.isEmpty())
            return CheckConfigFiles(commandLine.checkFiles, RowsOf(SettingFile::BrindlecoveIni),
                                    platform::LinuxFileSync(), out, err);
        return CheckConfigCommand(ReadEnvironment(commandLine), platform::LinuxFileSync(), out,
                                  err);
    }
    if (commandLine.history) {
        QCoreApplication qtApp(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return HistoryCommand(ReadEnvironment(commandLine), platform::LinuxFileSync(), out, err);
    }
    // Qt would abort without its display; say so once, with the way to run without one.
    if (OnX11()) {
        const QString problem = platform::XDisplayProblem();
        if (!problem.isEmpty()) {
            QTextStream(stderr) << "brindlecove: " << problem
                                << "; the window needs one (without a display, run brindlecoved)\n";
            return 1;
        }
    }
    // A repaint through X shared memory ends with a completion event, which wakes the X event
    // thread and then the main one: two wakeups a second for the running-time label alone. Its
    // few pixels go through the socket without any.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    const bool webView = WebViewWanted(commandLine);
    if (webView) {
        // The web view shares its GL contexts with the window; asked only when it will be there,
        // as it loads the GL stack at once.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // Chromium's sandbox refuses to run as root; for any other user it stays on.
        if (platform::RunningAsRoot())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QuietWebEngine();
    }
    QApplication qtApp(argc, argv);
    Environment env = ReadEnvironment(commandLine);
    env.noWebView = !webView;
    // Held until the process ends: a second client on this folder is refused.
    platform::FlockInstanceLock folderLock;
    {
        QTextStream err(stderr);
        if (const int refused = SingleClient::Claim(folderLock, env, Face::Window, err))
            return refused;
    }
    // The core (link, feed, ticks, checks) runs on a thread of its own: a display that hangs or a
    // long layout never holds the feed. The window only shows what the core reports.
    CoreThread core;
    std::unique_ptr<ClientApp> app;
    std::unique_ptr<BrowserView> webBrowser1;
    std::unique_ptr<QueuedBrowserView> queuedBrowser;
#if BRINDLECOVE_WEBVIEW
    // The view is made in the window's place at the first address, once the window is there.
    FrmSerial* windowForView = nullptr;
    if (webView) {
        webBrowser1 = std::make_unique<WebViewLoader>(
            [&windowForView] { return windowForView->webBrowserPlace(); }, WebViewModulePath(),
            [&core, &app](const QString& error) {
                QMetaObject::invokeMethod(
                    &core.context(),
                    [&app, error] {
                        app->runLog().Write(event::Note{event::LineId::WebViewNotLoaded, {error}});
                    },
                    Qt::QueuedConnection);
            });
        queuedBrowser = std::make_unique<QueuedBrowserView>(*webBrowser1, qtApp, core.context());
    }
#endif
    core.run([&] {
        ClientServices services = LinuxClientServices(env);
        services.browser = queuedBrowser.get();
        app = std::make_unique<ClientApp>(env, std::move(services));
    });
    FrmSerial window(*app);
#if BRINDLECOVE_WEBVIEW
    windowForView = &window;
#endif
    // Made here: the window's native id is asked for on the window's thread.
    QueuedClientView view(window, window);

    // A stopped program (SIGTERM, Ctrl+C) closes like a closed window.
    platform::TerminationSignal termination([] { QCoreApplication::quit(); });
    // The board resets the PC once the feed stops: the log keeps why the program ended.
    DisplayLossNote displayLoss([&core, &app] {
        core.run([&app] {
            app->runLog().Write(event::Note{event::LineId::DisplayGone, {}});
            app->runLog().SyncToDisk();
        });
    });

    core.run([&] {
        app->setView(view);
        app->StartUp();
        if (!termination.installed())
            app->runLog().Show(
                event::Note{event::LineId::StopSignalUnhandled, {termination.error()}});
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
