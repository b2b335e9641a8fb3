#include "platform/linux/ProcessCommandRun.h"

#include "platform/linux/WriteSignals.h"

#include <QProcess>
#include <QTimer>

namespace platform {

namespace {

// SIGKILL cannot be refused: the wait is for the kernel to reap it.
constexpr int kKillWaitMs = 1000;

struct Running {
    CommandResult result;
    qint64 mostRead = 0;
    bool timedOut = false;
    std::function<void(const CommandResult&)> done;

    void take(QProcess& process) {
        const QByteArray chunk = process.readAll();
        const qint64 room = std::max<qint64>(0, mostRead - result.output.size());
        result.output += chunk.left(room);
        if (chunk.size() > room)
            result.cut = true;
    }
    // Told from the event loop, never from inside Run, and once only: a command that cannot
    // start may say so twice. Nothing is told once the runner is gone.
    void finish(QProcess& process, QObject* runs) {
        process.disconnect();
        process.deleteLater();
        if (auto said = std::exchange(done, {}))
            QTimer::singleShot(0, runs,
                               [said = std::move(said), result = result] { said(result); });
    }
};

} // namespace

ProcessCommandRun::ProcessCommandRun() : runs_(std::make_unique<QObject>()) {}

ProcessCommandRun::~ProcessCommandRun() {
    // What still runs is killed; nobody is told any more.
    for (QProcess* process : runs_->findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(kKillWaitMs);
    }
}

void ProcessCommandRun::Run(const QStringList& argv, std::chrono::milliseconds limit,
                            qint64 mostRead, std::function<void(const CommandResult&)> done) {
    auto running = std::make_shared<Running>();
    running->mostRead = mostRead;
    running->done = std::move(done);
    QObject* runs = runs_.get();
    auto* process = new QProcess(runs);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The miner's command gets the signals as any program expects them, not as we ignore them.
    process->setChildProcessModifier([] { RestoreWriteSignals(); });
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process, running] {
        running->timedOut = true;
        process->kill();
    });
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, running] { running->take(*process); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, running, runs](int exitCode, QProcess::ExitStatus status) {
                         running->take(*process);
                         CommandResult& result = running->result;
                         result.end = running->timedOut               ? CommandResult::End::TimedOut
                                      : status == QProcess::CrashExit ? CommandResult::End::Crashed
                                                                      : CommandResult::End::Exited;
                         result.exitCode = exitCode;
                         running->finish(*process, runs);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, running, runs](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         running->result.end = CommandResult::End::NotStarted;
                         running->result.error = process->errorString();
                         running->finish(*process, runs);
                     });
    if (argv.isEmpty()) {
        running->result.error = QStringLiteral("no command");
        running->finish(*process, runs);
        return;
    }
    timer->start(limit);
    process->start(argv.first(), argv.mid(1));
}

} // namespace platform
