#pragma once

#include "BenchRig.h"
#include "FeedStampBoard.h"
#include "support/NotifySocket.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

// One program on a time-stamping board of its own, over a bench rig of its own (two cards, the
// host check on localhost, a window a headless rig cannot watch), with a notify socket and the
// unit's watchdog timeout of 5 s: how the service benches run the service and its references.
struct SupervisedProgram {
    QTemporaryDir home;
    FakePciTree pci;
    std::unique_ptr<FeedStampBoard> board;
    std::unique_ptr<NotifySocket> notify;
    QProcess program;
    std::string name;

    QString link() const { return home.filePath(QStringLiteral("ttyBOARD")); }
    // `ini`: brindlecove.ini beside the rig's config.inf, for the checks the rig does not have.
    bool plug(const QByteArray& ini = {}) {
        board = std::make_unique<FeedStampBoard>(link());
        notify = std::make_unique<NotifySocket>(home.filePath(QStringLiteral("notify")));
        if (!ini.isEmpty()) {
            QFile file(home.filePath(QStringLiteral("brindlecove.ini")));
            if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
                return false;
        }
        return MakeRig(pci, home.path(), false) && board->plug() && notify->bound();
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("NOTIFY_SOCKET"), home.filePath(QStringLiteral("notify")));
        env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("5000000"));
        env.insert(QStringLiteral("BRINDLECOVE_HOME"), home.path());
        env.insert(QStringLiteral("BRINDLECOVE_SERIAL_PORTS"), link());
        env.insert(QStringLiteral("BRINDLECOVE_SYSFS"), pci.path());
        env.insert(QStringLiteral("BRINDLECOVE_DEVFS"), home.filePath(QStringLiteral("dev")));
        env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), QStringLiteral("127.0.0.1:9"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("xdg")));
        // A proxy set for the shell would take the miner's local fetch elsewhere.
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            env.remove(QString::fromLatin1(proxy));
        return env;
    }
    bool start(const QString& path, const QStringList& arguments) {
        program.setProcessEnvironment(environment());
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(path, arguments);
        return program.waitForStarted(10000);
    }
    bool fed() const { return !board->feeds().empty(); }
    QByteArray runLog() const {
        QFile file(home.filePath(QStringLiteral("RunLog.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
