#include "config/ConfigSettings.h"

#include "config/ConfigText.h"
#include "core/Language.h"

#include <QByteArray>
#include <QRegularExpression>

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

namespace {

constexpr std::int16_t kLeastUnits = Key(SettingId::Timeout).min / kSecondsPerTimeoutUnit;
constexpr std::int16_t kMostUnits = Key(SettingId::Timeout).max / kSecondsPerTimeoutUnit;

std::int16_t DefaultUnits() {
    return static_cast<std::int16_t>(QByteArray(Key(SettingId::Timeout).defaultText).toInt() /
                                     kSecondsPerTimeoutUnit);
}

// The number as the user wrote it, without the blanks the reader passes over.
QString Written(const QString& value) {
    QString text = value;
    text.remove(u' ').remove(u'\t').remove(u'\n');
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    return text;
}

// Whether the whole value, blanks left out as the reader does, is one decimal number: a sign,
// digits with a point among or before them ("15.5", ".5"), an exponent. "3 min" and "18O" are
// typos, not numbers that the reader would cut short.
bool IsDecimalNumber(const QString& value) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eEdD][+-]?[0-9]+)?$"));
    QString text = value;
    text.remove(u' ').remove(u'\t').remove(u'\n');
    return number.match(text).hasMatch();
}

} // namespace

TimeoutSetting ReadTimeout(const QString& value) {
    if (!IsDecimalNumber(value))
        return {DefaultUnits(), TimeoutReading::NotANumber};
    if (ConfigText::ReadNumber(value) <= 0)
        return {DefaultUnits(), TimeoutReading::NotPositive};
    const std::int16_t units = TimeoutUnitsAsWritten(value);
    if (units < kLeastUnits)
        return {kLeastUnits, TimeoutReading::BelowBoard};
    if (units > kMostUnits)
        return {kMostUnits, TimeoutReading::AboveBoard};
    return {units, TimeoutReading::AsWritten};
}

std::int16_t TimeoutUnits(const QString& value) {
    return ReadTimeout(value).units;
}

QString TimeoutNote(std::uint8_t language, const QString& value, const TimeoutSetting& setting) {
    const int seconds = setting.units * kSecondsPerTimeoutUnit;
    switch (setting.reading) {
    case TimeoutReading::AsWritten:
        return {};
    case TimeoutReading::NotANumber:
        return Tr(language, "超时时间“%1”不是秒数：使用默认值 %2 秒",
                  "timeout \"%1\" is not a number of seconds: the default %2 s is used")
            .arg(value)
            .arg(seconds);
    case TimeoutReading::NotPositive:
        return Tr(language, "超时时间 %1 秒无法使用：使用默认值 %2 秒",
                  "timeout %1 s cannot be used: the default %2 s is used")
            .arg(Written(value))
            .arg(seconds);
    case TimeoutReading::BelowBoard:
        return Tr(language, "超时时间 %1 秒小于看门狗可设的最小值：使用 %2 秒",
                  "timeout %1 s is less than the board takes: %2 s is used")
            .arg(Written(value))
            .arg(seconds);
    case TimeoutReading::AboveBoard:
        return Tr(language, "超时时间 %1 秒超过看门狗可设的最大值：使用 %2 秒",
                  "timeout %1 s is more than the board takes: %2 s is used")
            .arg(Written(value))
            .arg(seconds);
    }
    return {};
}

std::int32_t WholeNumber(const QString& value) {
    return ConfigText::ClampTo<std::int32_t>(
        ConfigText::RoundHalfEven(ConfigText::ReadNumber(value)));
}
