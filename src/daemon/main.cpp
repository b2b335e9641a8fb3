#include "app/CheckConfigCommand.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/HistoryCommand.h"
#include "app/ProgramEnvironment.h"
#include "app/SingleClient.h"
#include "app/linux/LinuxClientServices.h"
#include "core/EventText.h"
#include "core/Events.h"
#include "core/IoWorker.h"
#include "daemon/JournalLine.h"
#include "daemon/ServiceRun.h"
#include "daemon/ServiceView.h"
#include "platform/linux/FlockInstanceLock.h"
#include "platform/linux/HangupSignal.h"
#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/PosixUserAccess.h"
#include "platform/linux/StandardDescriptors.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/TerminationSignal.h"
#include "platform/linux/WriteSignals.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

void WriteStderr(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// The journal's lines, on a thread of their own: a reader that stops reading holds that thread
// alone. write(2) rather than stdio, whose lock a stuck writer would keep at the exit.
void WriteJournal(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nowhere else to say it
        data += written;
        left -= written;
    }
}

} // namespace

int main(int argc, char** argv) {
    // First: a reader of standard error that goes must not end the run between two feeds.
    platform::IgnoreWriteSignals();
    // Before anything is opened: a closed 0, 1 or 2 would be taken by the first file or pipe.
    if (!platform::OpenStandardDescriptors())
        return 1;
    // Qt's own poll loop rather than GLib's: nothing here hangs on GLib, and its loop costs each
    // of the service's wakeups more. Not passed on to what the service starts.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication qtApp(argc, argv);
    qunsetenv("QT_NO_GLIB");
    const CommandLine commandLine = ParseCommandLine(Face::Service, qtApp.arguments());
    if (commandLine.action == CommandLine::Action::Exit) {
        QTextStream(stdout) << commandLine.output;
        WriteStderr(commandLine.error.toUtf8());
        return commandLine.exitCode;
    }
    // The files of the installed service are judged as its own user would read them.
    const platform::PosixUserAccess userAccess;
    const ServiceReader serviceReader{QString::fromLatin1(kServiceUser),
                                      QString::fromLatin1(kServiceSettingsFolder), &userAccess};
    // Files named to be checked need no folder of the program's, nor any made for it.
    if (commandLine.checkConfig && !commandLine.checkFiles.isEmpty()) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return CheckConfigFiles(commandLine.checkFiles, RowsOf(SettingFile::BrindlecoveIni),
                                platform::LinuxFileSync(), out, err, serviceReader);
    }
    // The only place that reads the environment.
    const Environment env = MakeEnvironment(
        Face::Service, commandLine, EnvironmentVariable,
        {QCoreApplication::applicationDirPath(), QCoreApplication::applicationFilePath(),
         QSysInfo::machineHostName(), QString::fromLatin1(kServiceSettingsFolder)});
    if (commandLine.checkConfig) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return CheckConfigCommand(env, platform::LinuxFileSync(), out, err, serviceReader);
    }
    if (commandLine.history) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return HistoryCommand(env, platform::LinuxFileSync(), out, err);
    }

    // Held until the process ends: a second client on this folder is refused.
    platform::FlockInstanceLock folderLock;
    {
        QTextStream err(stderr);
        if (const int refused = SingleClient::Claim(folderLock, env, Face::Service, err))
            return refused;
    }

    platform::SystemdServiceManager manager;
    platform::HangupSignal hangup;
    // The journal's lines have a writer of their own: a reader that stops reading holds neither
    // the feed nor the run log's and the history's writes. Made before the client, gone after it.
    IoWorker journal;
    ClientApp app(env, LinuxClientServices(env));
    ServiceRun run(app, app.supervisionTimer(), manager, hangup);
    ServiceView view(
        [&journal, &app](const QByteArray& bytes) {
            // Said once the reader has taken what waited: a full queue drops, never waits.
            if (const std::uint64_t dropped = journal.TakeDropped()) {
                const event::Note note{event::LineId::StderrDropped, {QString::number(dropped)}};
                journal.Post(
                    QStringLiteral("standard error"),
                    [line = JournalLine::Format(event::LogLine(note, app.state().Language),
                                                JournalLine::Priority(event::SeverityOf(note)))] {
                        WriteJournal(line);
                    });
            }
            journal.Post(QStringLiteral("standard error"), [bytes] { WriteJournal(bytes); });
        },
        [&run](const QString& text) { run.ShowStatus(text); });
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
