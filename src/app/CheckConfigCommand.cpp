#include "app/CheckConfigCommand.h"

#include "config/ConfigCheck.h"

#include <QDir>

int CheckConfigCommand(const Environment& env, QTextStream& out) {
    const QString path = env.configFile.isEmpty()
                             ? QDir(env.home).filePath(QStringLiteral("config.inf"))
                             : env.configFile;
    const ConfigCheckResult result = CheckConfigFile(path);
    out << path << '\n' << result.report;
    if (!result.report.endsWith(QLatin1Char('\n')))
        out << '\n';
    return result.sound ? 0 : 1;
}
