#pragma once

#include "support/TempHome.h"

#include <QDir>

// A /proc tree in a temporary folder whose boot id, uptime and processes a test sets.
class ProcTree {
public:
    ProcTree() {
        QDir().mkpath(dir_.file(QStringLiteral("sys/kernel/random")));
        Boot(QStringLiteral("11111111-1111-1111-1111-111111111111"), 100);
    }
    void Boot(const QString& id, qint64 uptime) {
        dir_.write(QStringLiteral("sys/kernel/random/boot_id"), id.toLatin1() + '\n');
        Uptime(uptime);
    }
    void Uptime(qint64 seconds) {
        dir_.write(QStringLiteral("uptime"), QByteArray::number(seconds) + ".25 80.00\n");
    }
    // A process in the run state `state` of /proc/PID/stat ('S' sleeping, 'T' stopped, ...).
    void Process(qint64 pid, char state) {
        const QString folder = QString::number(pid);
        QDir().mkpath(dir_.file(folder));
        dir_.write(folder + QStringLiteral("/stat"),
                   QByteArray::number(pid) + " (miner) " + state + " 1 1 1 0 -1\n");
    }
    QString root() const { return dir_.path(); }

private:
    TempHome dir_;
};
