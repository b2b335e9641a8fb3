/*
 * Works out where the lock file goes and takes the lock before a client runs, then turns the
 * outcome into an exit code and a line on err. Only a lock held by another client stops start-up.
 */
#include "app/SingleClient.h"

#include <QDir>
#include <QFileInfo>

namespace SingleClient {

QString LockFile(const Environment& env) {
    // With no run log file the lock sits in env.home, and otherwise it sits in the folder that
    // holds the run log.
    const QString folder =
        env.runLogFile.isEmpty() ? env.home : QFileInfo(env.runLogFile).absolutePath();
    return QDir(folder).filePath(QStringLiteral("brindlecove.lock"));
}

int Claim(platform::InstanceLock& lock, const Environment& env, Face face, QTextStream& err) {
    const QString file = LockFile(env);
    const platform::InstanceLock::Result result = lock.take(file);
    const QString program =
        face == Face::Window ? QStringLiteral("brindlecove") : QStringLiteral("brindlecoved");
    using Outcome = platform::InstanceLock::Result::Outcome;
    switch (result.outcome) {
    case Outcome::Taken:
        return 0;
    case Outcome::Held:
        err << program << ": another client already runs on " << QFileInfo(file).absolutePath()
            << (result.holder > 0 ? QStringLiteral(" (process %1)").arg(result.holder) : QString())
            << "; one client per board, this one does not start\n";
        err.flush();
        return kExitAnotherClient;
    case Outcome::Failed:
        err << program << ": cannot lock " << file << ": " << result.error
            << "; a second client on this folder would not be refused\n";
        err.flush();
        // A lock that failed is reported, but start-up goes on with 0.
        return 0;
    }
    return 0;
}

} // namespace SingleClient
