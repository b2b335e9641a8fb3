#include "config/ConfigText.h"

#include <QList>
#include <QStringDecoder>

#include <charconv>
#include <string>

namespace ConfigText {

QString Decode(const QByteArray& bytes, bool* usedFallback) {
    if (usedFallback)
        *usedFallback = false;
    // A byte-order mark names the encoding: a Windows editor's "Unicode" is UTF-16.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid())
        return text; // no GB18030 codec: keep the UTF-8 reading with replacement characters
    if (usedFallback)
        *usedFallback = true;
    return gb18030.decode(body);
}

QString JoinLines(const QString& text) {
    QString joined;
    joined.reserve(text.size());
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView kept = line.endsWith(u'\r') ? line.chopped(1) : line;
        joined += kept;
        // A hand-written "timeout=10" without its ";" ends at its line, not in the next line.
        if (!kept.contains(u';') && kept.contains(u'='))
            joined += u';';
    }
    joined.remove(u'\r');
    return joined;
}

std::optional<QString> FindKeyValue(const QString& configText, const QString& key) {
    const qsizetype p = configText.indexOf(key, 0, Qt::CaseSensitive);
    if (p < 0)
        return std::nullopt;
    const qsizetype e = configText.indexOf(u'=', p);
    if (e < 0)
        return std::nullopt;
    const qsizetype s = configText.indexOf(u';', e);
    if (s < 0)
        return std::nullopt;
    return configText.mid(e + 1, s - e - 1);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

double ReadHex(const std::string& digits) {
    double value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

double ReadNumber(const QString& value) {
    std::string s;
    s.reserve(value.size());
    for (QChar c : value) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        // Anything beyond ASCII ends a number; keep a stand-in that no rule below accepts.
        s.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');
    }
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h'))
        return ReadHex(s.substr(2));

    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            number.push_back('-');
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        number.push_back(s[i++]);
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        number.push_back('.');
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            number.push_back(s[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            negativeExponent = s[j] == '-';
            exponent.push_back(s[j++]);
        }
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                exponent.push_back(s[j++]);
            number += exponent;
        }
    }
    double result = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as the largest number of its sign, too small as 0; callers clamp.
        if (negativeExponent)
            return 0;
        return number[0] == '-' ? -std::numeric_limits<double>::max()
                                : std::numeric_limits<double>::max();
    }
    return result;
}

double RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5)
        return below;
    if (fraction > 0.5)
        return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

} // namespace ConfigText
