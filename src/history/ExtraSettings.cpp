#include "history/ExtraSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

int ExtraSettings::value(ExtraSettingId id) const {
    switch (id) {
    case ExtraSettingId::DryRun:
        return dryRun;
    case ExtraSettingId::MaxRestartsPerDay:
        return maxRestartsPerDay;
    case ExtraSettingId::GracefulRebootSeconds:
        return gracefulRebootSeconds;
    case ExtraSettingId::NoAutostart:
        return noAutostart;
    case ExtraSettingId::NoReport:
        return noReport;
    }
    return 0;
}

void ExtraSettings::setValue(ExtraSettingId id, int value) {
    switch (id) {
    case ExtraSettingId::DryRun:
        dryRun = value != 0;
        break;
    case ExtraSettingId::MaxRestartsPerDay:
        maxRestartsPerDay = value;
        break;
    case ExtraSettingId::GracefulRebootSeconds:
        gracefulRebootSeconds = value;
        break;
    case ExtraSettingId::NoAutostart:
        noAutostart = value != 0;
        break;
    case ExtraSettingId::NoReport:
        noReport = value != 0;
        break;
    }
}

namespace {

QString KeyName(const ExtraSettingKey& key) {
    return QString::fromLatin1(key.name);
}

QString ValueText(const ExtraSettingKey& key, int value) {
    if (key.kind == ExtraSettingKind::Switch)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    return QString::number(value);
}

QString Expected(const ExtraSettingKey& key) {
    if (key.kind == ExtraSettingKind::Switch)
        return QStringLiteral("true or false");
    return QStringLiteral("a whole number from 0 to %1").arg(key.max);
}

// What the value does, as --check-config says it.
QString Effect(ExtraSettingId id, int value) {
    switch (id) {
    case ExtraSettingId::DryRun:
        return value ? QStringLiteral("DRY RUN: no reset goes out, the run log says what would "
                                      "have restarted the PC")
                     : QStringLiteral("resets go out");
    case ExtraSettingId::MaxRestartsPerDay:
        return value ? QStringLiteral("at most %1 restarts by checks or the schedule within 24 "
                                      "hours, further ones held back")
                           .arg(value)
                     : QStringLiteral("no limit on restarts");
    case ExtraSettingId::GracefulRebootSeconds:
        return value ? QStringLiteral("systemd-logind is asked to reboot first, the reset follows "
                                      "%1 s later if the PC still runs")
                           .arg(value)
                     : QStringLiteral("the reset goes out at once");
    case ExtraSettingId::NoAutostart:
        return value ? QStringLiteral("no autostart entry")
                     : QStringLiteral("autostart entry kept");
    case ExtraSettingId::NoReport:
        return value ? QStringLiteral("no usage report") : QStringLiteral("usage report sent");
    }
    return {};
}

const ExtraSettingKey* KeyNamed(const QString& name, Qt::CaseSensitivity sensitivity) {
    for (const ExtraSettingKey& key : kExtraSettingKeys)
        if (name.compare(QLatin1String(key.name), sensitivity) == 0)
            return &key;
    return nullptr;
}

} // namespace

QString ExtraSettingsPath(const QString& configPath) {
    return QFileInfo(configPath)
        .absoluteDir()
        .filePath(QString::fromLatin1(kExtraSettingsFileName));
}

std::optional<int> ParseExtraValue(const ExtraSettingKey& key, const QString& text) {
    const QString value = text.trimmed();
    if (key.kind == ExtraSettingKind::Switch) {
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == u'1')
            return 1;
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == u'0')
            return 0;
        return std::nullopt;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < 0 || number > key.max)
        return std::nullopt;
    return number;
}

ExtraSettingsLoad LoadExtraSettings(const QString& path) {
    ExtraSettingsLoad load;
    const QFileInfo info(path);
    if (!info.exists())
        return load;
    const QString where = QFileInfo(path).fileName() + QStringLiteral(": ");
    if (!info.isFile() || !info.isReadable()) {
        load.problems << where + QStringLiteral("cannot be read; the defaults apply");
        return load;
    }
    QSettings file(path, QSettings::IniFormat);
    if (file.status() == QSettings::FormatError) {
        load.problems << where + QStringLiteral("is not an INI file; the defaults apply");
        return load;
    }
    for (const QString& name : file.allKeys()) {
        // Keys before any section are QSettings' "General" ones.
        const ExtraSettingKey* key = KeyNamed(name, Qt::CaseSensitive);
        if (!key) {
            if (const ExtraSettingKey* near = KeyNamed(name, Qt::CaseInsensitive))
                load.problems << where + QStringLiteral("\"%1\" is not \"%2\" (case matters), "
                                                        "ignored")
                                             .arg(name, KeyName(*near));
            else
                load.problems << where + QStringLiteral("unknown key \"%1\", ignored").arg(name);
            continue;
        }
        // A comma makes QSettings read a list: take the text as the user wrote it.
        const QVariant raw = file.value(name);
        const QString text = raw.typeId() == QMetaType::QStringList
                                 ? raw.toStringList().join(QLatin1String(","))
                                 : raw.toString();
        const std::optional<int> value = ParseExtraValue(*key, text);
        if (!value) {
            load.problems << where + QStringLiteral("%1=%2 is not %3; the default %4 applies")
                                         .arg(KeyName(*key), text, Expected(*key),
                                              ValueText(*key, key->defaultValue));
            continue;
        }
        load.settings.setValue(key->id, *value);
        load.source[static_cast<std::size_t>(key->id)] = ExtraSettingSource::File;
    }
    return load;
}

ExtraSettingsLoad MergeExtraSettings(ExtraSettingsLoad fromFile, const ExtraOverrides& options) {
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const ExtraSettingKey& key = ExtraKey(it.key());
        const std::optional<int> value = ParseExtraValue(key, it.value());
        if (!value) {
            fromFile.problems << QStringLiteral("--%1 %2 is not %3; ignored")
                                     .arg(QLatin1String(key.option), it.value(), Expected(key));
            continue;
        }
        fromFile.settings.setValue(key.id, *value);
        fromFile.source[static_cast<std::size_t>(key.id)] = ExtraSettingSource::CommandLine;
    }
    return fromFile;
}

QString ExtraSettingsReport(const QString& path, const ExtraSettingsLoad& load) {
    QString report = path;
    report += QFileInfo::exists(path) ? QStringLiteral("\n")
                                      : QStringLiteral(" (not found: the defaults apply)\n");
    for (const ExtraSettingKey& key : kExtraSettingKeys) {
        const int value = load.settings.value(key.id);
        const ExtraSettingSource source = load.source[static_cast<std::size_t>(key.id)];
        const QString from = source == ExtraSettingSource::File ? QStringLiteral("from the file")
                             : source == ExtraSettingSource::CommandLine
                                 ? QStringLiteral("from --%1").arg(QLatin1String(key.option))
                                 : QStringLiteral("default");
        report += KeyName(key) + u'=' + ValueText(key, value) + QStringLiteral(" (") + from +
                  QStringLiteral("): ") + Effect(key.id, value) + u'\n';
    }
    for (const QString& problem : load.problems)
        report += QStringLiteral("  ") + problem + u'\n';
    return report;
}
