#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace platform {

// How a command ended.
struct CommandResult {
    enum class End { Exited, Crashed, TimedOut, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1; // Exited only
    QByteArray output; // its standard output and error as they came, no more than asked for
    bool cut = false;  // it wrote more, which was read and dropped
    QString error;     // NotStarted: why
};

// Runs a command without a shell.
class CommandRun {
public:
    virtual ~CommandRun() = default;

    // Starts argv[0] with the rest as its arguments and comes back at once; `done` runs once, on
    // the event loop, when the command ends, is killed after `limit`, or cannot start. At most
    // `mostRead` bytes of its output are kept.
    virtual void Run(const QStringList& argv, std::chrono::milliseconds limit, qint64 mostRead,
                     std::function<void(const CommandResult&)> done) = 0;
};

} // namespace platform
