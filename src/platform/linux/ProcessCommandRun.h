#pragma once

#include "platform/CommandRun.h"

#include <QObject>

#include <memory>

namespace platform {

// A command through QProcess: no shell, its input the null device, its output and error read
// as they come (and dropped past the bound, so that a chatty command never blocks on a full
// pipe), killed once its time is up. Commands still running when this goes are killed.
class ProcessCommandRun final : public CommandRun {
public:
    ProcessCommandRun();
    ~ProcessCommandRun() override;

    void Run(const QStringList& argv, std::chrono::milliseconds limit, qint64 mostRead,
             std::function<void(const CommandResult&)> done) override;

private:
    // Parent of the running commands.
    std::unique_ptr<QObject> runs_;
};

} // namespace platform
