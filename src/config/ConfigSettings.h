#pragma once

#include "config/SettingKeys.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// What config.inf says, as found: the value text of each of the six keys, absent where the key
// is missing or has no "=" and ";" after it. A plain value; applying and saving it is start-up's
// business.
struct ConfigSettings {
    std::array<std::optional<QString>, kSettingCount> values;
    std::optional<QString> autorun;

    const std::optional<QString>& value(SettingId id) const {
        return values[static_cast<std::size_t>(id)];
    }
};

// Looks up every key in ConfigText. Writes nothing.
ConfigSettings ParseConfig(const QString& configText);

// The timeout in 10-second units as the value says, rounded down; clamped to the 16-bit field,
// never wrapped. The scroll bar follows only when this is 1..127.
std::int16_t TimeoutUnitsAsWritten(const QString& value);

// The units the board is fed: the same, kept within what the feed byte carries (1..127), so a
// timeout above 1270 s gives 1270 s and one below 10 s gives 10 s.
std::int16_t TimeoutUnits(const QString& value);

// A whole number from a value, a half going to the even neighbour, clamped to 32 bits.
std::int32_t WholeNumber(const QString& value);
