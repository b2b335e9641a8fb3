#include "app/CheckConfigCommand.h"

#include "config/ConfigCheck.h"
#include "history/ExtraSettings.h"

#include <QDir>

int CheckConfigCommand(const Environment& env, const platform::FileSync& files, QTextStream& out) {
    const QString path = env.configFile.isEmpty()
                             ? QDir(env.home).filePath(QStringLiteral("config.inf"))
                             : env.configFile;
    const ConfigCheckResult result = CheckConfigFile(path, files);
    out << path << '\n' << result.report;
    if (!result.report.endsWith(QLatin1Char('\n')))
        out << '\n';
    // The settings beyond config.inf, with the command line's on top.
    const QString extraPath = ExtraSettingsPath(path);
    const ExtraSettingsLoad extra =
        MergeExtraSettings(LoadExtraSettings(extraPath), env.extraOptions);
    out << ExtraSettingsReport(extraPath, extra);
    return result.sound && extra.problems.isEmpty() ? 0 : 1;
}
