#include "config/ExtraSettings.h"

#include <QDir>
#include <QFileInfo>

SettingValue ExtraSettings::value(ExtraSettingId id) const {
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
    case ExtraSettingId::Report:
        return report;
    case ExtraSettingId::Language:
        return language;
    case ExtraSettingId::MinerUrl:
        return minerUrl;
    case ExtraSettingId::MinerValue:
        return minerValue;
    case ExtraSettingId::MinerMinimum:
        return minerMinimum;
    case ExtraSettingId::MinerFailures:
        return minerFailures;
    case ExtraSettingId::MinerToken:
        return minerToken;
    case ExtraSettingId::ProcessName:
        return processName;
    case ExtraSettingId::PidFile:
        return pidFile;
    case ExtraSettingId::CardOffBusIsLost:
        return cardOffBusIsLost;
    case ExtraSettingId::MetricsFile:
        return metricsFile;
    case ExtraSettingId::MetricsListen:
        return metricsListen;
    }
    return 0;
}

void ExtraSettings::setValue(ExtraSettingId id, const SettingValue& setting) {
    const int value = setting.number;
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
    case ExtraSettingId::Report:
        report = value != 0;
        break;
    case ExtraSettingId::Language:
        language = value;
        break;
    case ExtraSettingId::MinerUrl:
        minerUrl = setting.text;
        break;
    case ExtraSettingId::MinerValue:
        minerValue = setting.text;
        break;
    case ExtraSettingId::MinerMinimum:
        minerMinimum = setting.text;
        break;
    case ExtraSettingId::MinerFailures:
        minerFailures = value;
        break;
    case ExtraSettingId::MinerToken:
        minerToken = setting.text;
        break;
    case ExtraSettingId::ProcessName:
        processName = setting.text;
        break;
    case ExtraSettingId::PidFile:
        pidFile = setting.text;
        break;
    case ExtraSettingId::CardOffBusIsLost:
        cardOffBusIsLost = value != 0;
        break;
    case ExtraSettingId::MetricsFile:
        metricsFile = setting.text;
        break;
    case ExtraSettingId::MetricsListen:
        metricsListen = setting.text;
        break;
    }
}

ExtraSettings ExtraSettings::FromValues(const std::vector<SettingValue>& values) {
    ExtraSettings settings;
    for (int at = 0; at < kExtraSettingCount && at < static_cast<int>(values.size()); ++at)
        settings.setValue(static_cast<ExtraSettingId>(at), values[at]);
    return settings;
}

std::vector<SettingValue> ExtraSettings::values() const {
    std::vector<SettingValue> values;
    for (int at = 0; at < kExtraSettingCount; ++at)
        values.emplace_back(value(static_cast<ExtraSettingId>(at)));
    return values;
}

ExtraSettingsLoad ExtraSettingsLoad::From(const SettingsLoad& load) {
    ExtraSettingsLoad extra;
    extra.settings = ExtraSettings::FromValues(load.values);
    for (std::size_t at = 0; at < extra.source.size() && at < load.source.size(); ++at)
        extra.source[at] = load.source[at];
    extra.problems = load.problems;
    return extra;
}

SettingsLoad ExtraSettingsLoad::rows() const {
    return {settings.values(), {source.cbegin(), source.cend()}, problems};
}

bool SendsUsageReport(bool service, const ExtraSettings& settings) {
    if (settings.noReport)
        return false;
    return !service || settings.report;
}

std::uint8_t ChosenLanguage(const ExtraSettings& settings, std::uint8_t programDefault) {
    return settings.language == 0 || settings.language == 1
               ? static_cast<std::uint8_t>(settings.language)
               : programDefault;
}

QString ExtraSettingsPath(const QString& configPath) {
    return QFileInfo(configPath)
        .absoluteDir()
        .filePath(QString::fromLatin1(kExtraSettingsFileName));
}

std::optional<int> ParseExtraValue(const SettingRow& key, const QString& text) {
    const std::optional<SettingValue> value = ParseSettingValue(key, text);
    if (!value || key.kind == ValueKind::Text)
        return std::nullopt;
    return value->number;
}

ExtraSettingsLoad LoadExtraSettings(const QString& path, const ExtraSettings* running) {
    const std::vector<SettingValue> runningValues =
        running ? running->values() : std::vector<SettingValue>{};
    return ExtraSettingsLoad::From(LoadSettingsFile(path, RowsOf(SettingFile::BrindlecoveIni),
                                                    running ? &runningValues : nullptr));
}

SettingOptions ByRow(const ExtraOverrides& options) {
    SettingOptions byRow;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        byRow.insert(static_cast<int>(it.key()), it.value());
    return byRow;
}

ExtraSettingsLoad MergeExtraSettings(ExtraSettingsLoad fromFile, const ExtraOverrides& options) {
    return ExtraSettingsLoad::From(
        MergeSettingOptions(fromFile.rows(), RowsOf(SettingFile::BrindlecoveIni), ByRow(options)));
}

ExtraSettingsLoad ReadExtraSettings(const QString& configPath, const ExtraOverrides& options,
                                    const ExtraSettings* running) {
    return MergeExtraSettings(LoadExtraSettings(ExtraSettingsPath(configPath), running), options);
}

QString ExtraSettingsReport(const QString& path, const ExtraSettingsLoad& load) {
    return SettingsReport(path, RowsOf(SettingFile::BrindlecoveIni), load.rows());
}
