#pragma once

#include "support/WaitUntil.h"

#include <QFile>
#include <QString>

#include <csignal>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A real child: `sleep` run through a link of a name of the test's own, so that no other process
// on the machine carries it. argv[0] is `argv0` (the link's path unless set).
class MinerChild {
public:
    MinerChild(const QString& link, const char* seconds, const QString& argv0 = {}) {
        const std::string path = link.toStdString();
        const std::string first = argv0.isEmpty() ? path : argv0.toStdString();
        char* const argv[] = {const_cast<char*>(first.c_str()), const_cast<char*>(seconds),
                              nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    ~MinerChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    MinerChild(const MinerChild&) = delete;
    MinerChild& operator=(const MinerChild&) = delete;

    pid_t pid() const { return pid_; }
    char RunState() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (!stat.open(QIODevice::ReadOnly))
            return '?';
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
    }
    bool Stop() {
        ::kill(pid_, SIGSTOP);
        return WaitUntil([this] { return RunState() == 'T'; });
    }
    // Left unreaped once it ends by itself.
    bool BecomeZombie() {
        return WaitUntil([this] { return RunState() == 'Z'; });
    }
    void End() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = 0;
};
