#include "app/CheckConfigCommand.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/HistoryCommand.h"
#include "app/ProgramEnvironment.h"
#include "app/linux/LinuxClientServices.h"
#include "core/Events.h"
#include "daemon/ServiceRun.h"
#include "daemon/ServiceView.h"
#include "platform/linux/HangupSignal.h"
#include "platform/linux/StandardDescriptors.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/TerminationSignal.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTextStream>

#include <cstdio>

namespace {

void WriteStderr(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed 0, 1 or 2 would be taken by the first file or pipe.
    if (!platform::OpenStandardDescriptors())
        return 1;
    QCoreApplication qtApp(argc, argv);
    const CommandLine commandLine = ParseCommandLine(Face::Service, qtApp.arguments());
    if (commandLine.action == CommandLine::Action::Exit) {
        QTextStream(stdout) << commandLine.output;
        WriteStderr(commandLine.error.toUtf8());
        return commandLine.exitCode;
    }
    // The only place that reads the environment.
    const Environment env =
        MakeEnvironment(Face::Service, commandLine, EnvironmentVariable,
                        {QCoreApplication::applicationDirPath(),
                         QCoreApplication::applicationFilePath(), QSysInfo::machineHostName()});
    if (commandLine.checkConfig) {
        QTextStream out(stdout);
        return CheckConfigCommand(env, out);
    }
    if (commandLine.history) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return HistoryCommand(env, out, err);
    }

    platform::SystemdServiceManager manager;
    platform::HangupSignal hangup;
    ClientApp app(env, LinuxClientServices(env));
    ServiceRun run(app, manager, hangup);
    ServiceView view(WriteStderr, [&run](const QString& text) { run.ShowStatus(text); });
    app.setView(view);

    // SIGTERM and Ctrl+C end the service as a closed window ends the client.
    platform::TerminationSignal termination([] { QCoreApplication::quit(); });
    QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, &app, [&app] { app.ShutDown(); });

    run.Start();
    if (!termination.installed())
        app.runLog().Show(event::Note{event::LineId::StopSignalUnhandled, {termination.error()}});
    if (!hangup.error().isEmpty())
        app.runLog().Show(event::Note{event::LineId::ReloadSignalUnhandled, {hangup.error()}});
    return qtApp.exec();
}
