/*
 * Runs --check-config: judges config.inf and the brindlecove.ini beside it, or any listed files,
 * and turns their soundness into an exit code. Every file goes through Say, which prints its
 * report to out and each finding to err after the path. Say also asks ServiceCannotRead whether
 * the service's user could read the file; a file it cannot read makes the result unsound, however
 * good its contents.
 */
#include "app/CheckConfigCommand.h"

#include "config/ConfigCheck.h"
#include "config/ExtraSettings.h"
#include "config/SettingsFileCheck.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What keeps the service from reading a file of its folder; empty when nothing does, the file is
// elsewhere (a validating tool's copy gets its owner and mode after the check) or the service's
// user does not exist here.
QString ServiceCannotRead(const ServiceReader& service, const QString& path) {
    // Paths are compared after cleanPath, so "/etc/b/../b/config.inf" still counts as inside a
    // folder "/etc/b".
    if (!service.access || service.folder.isEmpty() || !QFileInfo::exists(path) ||
        QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(service.folder))
        return {};
    QString why;
    const std::optional<bool> may = service.access->MayRead(service.user, path, &why);
    // Only a definite no gives a finding; no answer counts as readable.
    if (!may || *may)
        return {};
    // The message tells which fallback applies: brindlecove.ini falls back to a dry run, any other
    // file to the defaults.
    const bool ini = path.endsWith(QLatin1String(".ini"));
    return QStringLiteral("the service's user %1 cannot read this file (%2), so the service runs "
                          "%3; give it to root:%1 with mode 0640: sudo chown root:%1 %4 && sudo "
                          "chmod 0640 %4")
        .arg(service.user, why,
             ini ? QStringLiteral("as a dry run, every other setting at its default")
                 : QStringLiteral("on the defaults"),
             path);
}

// The file's report, then what keeps the service from it; the findings to standard error.
bool Say(const QString& path, QString report, QStringList findings, bool sound,
         const ServiceReader& service, QTextStream& out, QTextStream& err) {
    // Without this, the unreadable line would be glued to the report's last line.
    if (!report.endsWith(u'\n'))
        report += u'\n';
    const QString unread = ServiceCannotRead(service, path);
    if (!unread.isEmpty()) {
        report += QStringLiteral("  ") + unread + u'\n';
        findings << unread;
    }
    out << report;
    for (const QString& finding : findings)
        err << path << ": " << finding << '\n';
    out.flush();
    err.flush();
    // An unreadable file is unsound even when its contents are sound.
    return sound && unread.isEmpty();
}

} // namespace

int CheckConfigCommand(const Environment& env, const platform::FileSync& files, QTextStream& out,
                       QTextStream& err, const ServiceReader& service) {
    // Without an explicit file, config.inf in the home folder is judged.
    const QString path = env.configFile.isEmpty()
                             ? QDir(env.home).filePath(QStringLiteral("config.inf"))
                             : env.configFile;
    return CheckConfigCommand(path, RowsOf(SettingFile::BrindlecoveIni), ByRow(env.extraOptions),
                              files, out, err, service);
}

int CheckConfigCommand(const QString& configPath, std::span<const SettingRow> iniRows,
                       const SettingOptions& options, const platform::FileSync& files,
                       QTextStream& out, QTextStream& err, const ServiceReader& service) {
    const ConfigCheckResult result = CheckConfigFile(configPath, files);
    out << configPath << '\n';
    const bool configSound =
        Say(configPath, result.report, result.findings, result.sound, service, out, err);
    // The settings beyond config.inf, with the command line's on top.
    const QString extraPath = ExtraSettingsPath(configPath);
    // The command line's options override what the file says.
    const SettingsLoad extra =
        MergeSettingOptions(LoadSettingsFile(extraPath, iniRows), iniRows, options);
    // brindlecove.ini is sound exactly when loading it reported no problems.
    const bool extraSound = Say(extraPath, SettingsReport(extraPath, iniRows, extra),
                                extra.problems, extra.problems.isEmpty(), service, out, err);
    // Both Say calls run before this, so both reports print even when the first file fails.
    return configSound && extraSound ? 0 : 1;
}

int CheckConfigFiles(const QStringList& paths, std::span<const SettingRow> iniRows,
                     const platform::FileSync& files, QTextStream& out, QTextStream& err,
                     const ServiceReader& service) {
    bool sound = true;
    for (const QString& path : paths) {
        const SettingsFileCheck check = CheckSettingsFile(path, iniRows, files);
        // Say comes before &&, so every file is still checked and reported after one fails; the
        // other order would skip them.
        sound = Say(path, check.report, check.findings, check.sound, service, out, err) && sound;
    }
    return sound ? 0 : 1;
}
