#include "config/ConfigSettings.h"

#include "config/ConfigText.h"

#include <algorithm>
#include <cmath>

ConfigSettings ParseConfig(const QString& configText) {
    ConfigSettings settings;
    for (const SettingKey& key : kSettingKeys)
        settings.values[static_cast<std::size_t>(key.id)] =
            ConfigText::FindKeyValue(configText, QString::fromLatin1(key.name));
    settings.autorun = ConfigText::FindKeyValue(configText, QString::fromLatin1(kAutorunKey));
    return settings;
}

std::int16_t TimeoutUnitsAsWritten(const QString& value) {
    return ConfigText::ClampTo<std::int16_t>(
        std::floor(ConfigText::ReadNumber(value) / kSecondsPerTimeoutUnit));
}

std::int16_t TimeoutUnits(const QString& value) {
    const SettingKey& key = Key(SettingId::Timeout);
    return std::clamp<std::int16_t>(TimeoutUnitsAsWritten(value),
                                    static_cast<std::int16_t>(key.min / kSecondsPerTimeoutUnit),
                                    static_cast<std::int16_t>(key.max / kSecondsPerTimeoutUnit));
}

std::int32_t WholeNumber(const QString& value) {
    return ConfigText::ClampTo<std::int32_t>(
        ConfigText::RoundHalfEven(ConfigText::ReadNumber(value)));
}
