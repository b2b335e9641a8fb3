#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text rules of config.inf, free of files and controls.
namespace ConfigText {

// The file's bytes as text: UTF-16 (either order) or UTF-8 after a byte-order mark; else UTF-8,
// or GB18030 when the bytes are not valid UTF-8 (a file carried over from a Chinese Windows PC).
// usedFallback tells whether GB18030 was taken.
QString Decode(const QByteArray& bytes, bool* usedFallback = nullptr);

// The lines run together with nothing between them: the line ends go, everything else (commas,
// blanks, quotes) stays, so a value reads back exactly as it was written. A line with "=" but no
// ";" gets one at its end: its value is read to the end of its line.
QString JoinLines(const QString& text);

// The value of a key: the text between the first "=" at or after the key's first occurrence and
// the first ";" after that "=". Case matters. No key, no "=" or no ";" after it: absent.
std::optional<QString> FindKeyValue(const QString& configText, const QString& key);

// The number at the start of a value. Blanks, tabs and line feeds anywhere are ignored; "&H"
// starts hexadecimal digits; otherwise the longest decimal number with optional sign, fraction
// and exponent, "." as the point whatever the locale. No number reads as 0.
double ReadNumber(const QString& value);

// Nearest whole number, a half going to the even neighbour (6.5 -> 6, 7.5 -> 8).
double RoundHalfEven(double value);

// Whole numbers clamped to the range of the field that receives them, never wrapped.
template <typename Int> Int ClampTo(double value);

} // namespace ConfigText

#include <cmath>
#include <limits>

template <typename Int> Int ConfigText::ClampTo(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}
