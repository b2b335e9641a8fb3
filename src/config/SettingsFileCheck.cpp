#include "config/SettingsFileCheck.h"

#include "config/ConfigCheck.h"
#include "config/ConfigFile.h"
#include "config/ConfigText.h"
#include "config/SettingKeys.h"
#include "config/SettingsFile.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The key a line names, comment marks before it passed over: "# DryRun=true" names DryRun.
QString LineKey(QString line) {
    line = line.trimmed();
    while (line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(QLatin1String("//")))
        line = line.mid(line.startsWith(u'/') ? 2 : 1).trimmed();
    const qsizetype equals = line.indexOf(u'=');
    return equals > 0 ? line.left(equals).trimmed() : QString();
}

bool IsConfigInfKey(const QString& name) {
    for (const SettingKey& key : kSettingKeys)
        if (name.compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0)
            return true;
    return name.compare(QLatin1String(kAutorunKey), Qt::CaseInsensitive) == 0;
}

bool IsIniKey(const QString& name, std::span<const SettingRow> iniRows) {
    const QString last = name.section(u'/', -1);
    for (const SettingRow& row : iniRows)
        if (last.compare(QLatin1String(row.key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

SettingsFileKind KindOfSettingsFile(const QString& path, const QByteArray& bytes,
                                    std::span<const SettingRow> iniRows) {
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".inf"), Qt::CaseInsensitive))
        return SettingsFileKind::ConfigInf;
    if (name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return SettingsFileKind::BrindlecoveIni;
    int inf = 0;
    int ini = 0;
    const QString text = ConfigText::Decode(bytes);
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().startsWith(u'['))
            ++ini;
        const QString key = LineKey(line);
        if (IsConfigInfKey(key))
            ++inf;
        else if (IsIniKey(key, iniRows))
            ++ini;
    }
    if (inf == ini)
        return SettingsFileKind::Unknown;
    return inf > ini ? SettingsFileKind::ConfigInf : SettingsFileKind::BrindlecoveIni;
}

SettingsFileCheck CheckSettingsFile(const QString& path, std::span<const SettingRow> iniRows,
                                    const platform::FileSync& files) {
    QByteArray bytes;
    QString error;
    bool exists = true;
    if (!files.Read(path, ConfigFile::kMaxFileBytes, platform::FilePart::Whole, &bytes, &error,
                    &exists))
        return {path + QStringLiteral(": cannot be read: ") + error + u'\n', false,
                {QStringLiteral("cannot be read: ") + error}};
    if (!exists)
        return {path + QStringLiteral(": not found\n"), false, {QStringLiteral("not found")}};
    switch (KindOfSettingsFile(path, bytes, iniRows)) {
    case SettingsFileKind::ConfigInf: {
        const ConfigCheckResult result = CheckConfigBytes(path, bytes);
        return {QStringLiteral("config.inf: ") + result.report, result.sound, result.findings};
    }
    case SettingsFileKind::BrindlecoveIni: {
        const SettingsLoad load = LoadSettingsFile(path, iniRows);
        return {QStringLiteral("brindlecove.ini: ") + SettingsReport(path, iniRows, load),
                load.problems.isEmpty(), load.problems};
    }
    case SettingsFileKind::Unknown:
        break;
    }
    const QString unknown = QStringLiteral("cannot tell config.inf from brindlecove.ini: it names no "
                                           "key of either; name it config.inf or brindlecove.ini");
    return {path + QStringLiteral(": ") + unknown + u'\n', false, {unknown}};
}
