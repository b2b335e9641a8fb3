#include "app/CheckConfigCommand.h"

#include "config/ConfigCheck.h"
#include "config/ExtraSettings.h"
#include "config/SettingsFileCheck.h"

#include <QDir>

int CheckConfigCommand(const Environment& env, const platform::FileSync& files, QTextStream& out) {
    const QString path = env.configFile.isEmpty()
                             ? QDir(env.home).filePath(QStringLiteral("config.inf"))
                             : env.configFile;
    return CheckConfigCommand(path, RowsOf(SettingFile::BrindlecoveIni), ByRow(env.extraOptions),
                              files, out);
}

int CheckConfigCommand(const QString& configPath, std::span<const SettingRow> iniRows,
                       const SettingOptions& options, const platform::FileSync& files,
                       QTextStream& out) {
    const ConfigCheckResult result = CheckConfigFile(configPath, files);
    out << configPath << '\n' << result.report;
    if (!result.report.endsWith(QLatin1Char('\n')))
        out << '\n';
    // The settings beyond config.inf, with the command line's on top.
    const QString extraPath = ExtraSettingsPath(configPath);
    const SettingsLoad extra =
        MergeSettingOptions(LoadSettingsFile(extraPath, iniRows), iniRows, options);
    out << SettingsReport(extraPath, iniRows, extra);
    return result.sound && extra.problems.isEmpty() ? 0 : 1;
}

int CheckConfigFiles(const QStringList& paths, std::span<const SettingRow> iniRows,
                     const platform::FileSync& files, QTextStream& out) {
    bool sound = true;
    for (const QString& path : paths) {
        const SettingsFileCheck check = CheckSettingsFile(path, iniRows, files);
        out << check.report;
        if (!check.report.endsWith(QLatin1Char('\n')))
            out << '\n';
        sound = sound && check.sound;
    }
    return sound ? 0 : 1;
}
