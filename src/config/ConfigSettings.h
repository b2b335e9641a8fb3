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

// How a timeout value reaches the board.
enum class TimeoutReading {
    AsWritten,   // 10 s or more, within the 1270 s the board takes
    NotANumber,  // not a number ("abc", empty, "3 min"): the default, as a missing key
    NotPositive, // 0 or less: the default
    BelowBoard,  // 1 to 9 s: 10 s, the board's smallest
    AboveBoard,  // more than 1270 s: 1270 s, the board's largest
};

struct TimeoutSetting {
    std::int16_t units; // what the board is fed, 1..127
    TimeoutReading reading;
};

TimeoutSetting ReadTimeout(const QString& value);

// The units the board is fed for a value: ReadTimeout's.
std::int16_t TimeoutUnits(const QString& value);

// The run log's line for a value that is not used as written; empty for one that is.
QString TimeoutNote(std::uint8_t language, const QString& value, const TimeoutSetting& setting);

// A whole number from a value, a half going to the even neighbour, clamped to 32 bits.
std::int32_t WholeNumber(const QString& value);
