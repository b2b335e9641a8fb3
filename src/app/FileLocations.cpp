#include "app/FileLocations.h"

#include <QDir>

namespace {

// The XDG base directories count only as absolute paths; anything else means "not set".
QString BaseFolder(const QString& variable, const QString& userHome, const char* fallback) {
    if (QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    return QDir(userHome).filePath(QString::fromLatin1(fallback));
}

} // namespace

FileLocations ChooseFileLocations(const LocationFacts& facts) {
    const QString config = QStringLiteral("config.inf");
    const QString runLog = QStringLiteral("RunLog.txt");
    if (!facts.homeOption.isEmpty()) {
        const QDir home(facts.homeOption);
        return {home.filePath(config), home.filePath(runLog)};
    }
    if (facts.configInProgramFolder || facts.programFolderWritable) {
        const QDir folder(facts.programFolder);
        return {folder.filePath(config), folder.filePath(runLog)};
    }
    const QDir configFolder(BaseFolder(facts.xdgConfigHome, facts.userHome, ".config") +
                            QStringLiteral("/brindlecove"));
    const QDir stateFolder(BaseFolder(facts.xdgStateHome, facts.userHome, ".local/state") +
                           QStringLiteral("/brindlecove"));
    return {configFolder.filePath(config), stateFolder.filePath(runLog)};
}
