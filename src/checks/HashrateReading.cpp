/*
 * Reads a number out of a JSON answer by an RFC 6901 pointer and judges it against a minimum.
 * ReadHashrate wraps the body in an array so that any top-level value parses. When Qt refuses a
 * number a double cannot hold, ParseKeepingOutOfRange turns it into a marked string and parses
 * again. ReadHashrate then walks the pointer's tokens through objects and arrays.
 * ParseHashrateMinimum turns the setting text into a HashrateMinimum, and HashrateFailure compares
 * a reading with it, giving an empty string on a pass.
 */
#include "checks/HashrateReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// "~1" is "/" and "~0" is "~", in that order; any other "~" makes the pointer unreadable.
std::optional<QString> UnescapedToken(const QString& token) {
    QString out;
    out.reserve(token.size());
    // Each "~" consumes exactly the next character, so "a~1b" gives "a/b" and "~01" gives "~1",
    // not "/".
    for (qsizetype at = 0; at < token.size(); ++at) {
        const QChar c = token[at];
        if (c != u'~') {
            out.append(c);
            continue;
        }
        // A "~" at the end has nothing to pair with.
        if (at + 1 >= token.size())
            return std::nullopt;
        const QChar next = token[++at];
        if (next == u'0')
            out.append(u'~');
        else if (next == u'1')
            out.append(u'/');
        else
            return std::nullopt;
    }
    return out;
}

// An array index as the pointer writes it: "0" or digits without a leading zero.
std::optional<qsizetype> ArrayIndex(const QString& token) {
    // Nine digits at most keeps the sum below overflow. "0" is taken; "01" and "" are not.
    if (token.isEmpty() || token.size() > 9 || (token.size() > 1 && token[0] == u'0'))
        return std::nullopt;
    qsizetype index = 0;
    for (const QChar c : token) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        index = index * 10 + (c.unicode() - u'0');
    }
    return index;
}

// Qt refuses a number that a double cannot hold (1e400, 1e-400), which JSON allows: such a
// number is put back as a string that starts with this mark and parsed again, so that only the
// pointer's own value is judged by it. A few at most: each is another parse.
constexpr QChar kOutOfRangeMark = u'\0';
// After this many replacements, the next parse's result is returned as it stands.
constexpr int kMostOutOfRange = 8;

// Characters a number may contain, used to walk back from Qt's error offset.
bool InNumber(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// JSON's grammar of a number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const QByteArray& text) {
    // For example, "1e400" passes, while "01", "1." and "-" fail, because each leaves unread text
    // or lacks digits.
    qsizetype at = 0;
    const auto digits = [&] {
        const qsizetype from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > from;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

QJsonDocument ParseKeepingOutOfRange(QByteArray text, QJsonParseError* error) {
    // Each pass replaces one refused number and parses again.
    for (int marked = 0;; ++marked) {
        const QJsonDocument document = QJsonDocument::fromJson(text, error);
        if (error->error != QJsonParseError::IllegalNumber || marked == kMostOutOfRange)
            return document;
        // The offset is just past the number Qt would not take.
        const qsizetype end = std::min<qsizetype>(error->offset, text.size());
        qsizetype start = end;
        // In [{"h":1e400}], the walk back stops at ':', leaving 1e400.
        while (start > 0 && InNumber(text[start - 1]))
            --start;
        const QByteArray number = text.mid(start, end - start);
        // If the span is not a whole JSON number, the failed parse is returned unchanged.
        if (!IsJsonNumber(number))
            return document;
        text.replace(start, end - start, "\"\\u0000" + number + '"');
    }
}

QString ShownValue(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        // Long strings are cut to 40 characters in the message.
        return QLatin1Char('"') + value.toString().left(40) + QLatin1Char('"');
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    default:
        return QStringLiteral("nothing");
    }
}

} // namespace

HashrateReading ReadHashrate(const QByteArray& body, const QString& pointer) {
    // Wrapped in an array, a top-level number or string parses as well as an object.
    QJsonParseError error{};
    // "42" becomes "[42]". Requiring exactly one element refuses a body such as "1,2", which would
    // parse as two. An empty body gives "[]" and fails too.
    const QJsonDocument document = ParseKeepingOutOfRange("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1)
        return {std::nullopt, QStringLiteral("the answer is not JSON")};

    QJsonValue at = document.array().first();
    if (!pointer.isEmpty() && !pointer.startsWith(u'/'))
        return {std::nullopt, QStringLiteral("the pointer ") + pointer +
                                  QStringLiteral(" does not start with /")};
    // "/" yields one empty token, which names the key "" rather than the whole document.
    const QStringList tokens = pointer.isEmpty() ? QStringList() : pointer.mid(1).split(u'/');
    for (const QString& raw : tokens) {
        const std::optional<QString> token = UnescapedToken(raw);
        if (!token)
            return {std::nullopt,
                    QStringLiteral("the pointer ") + pointer + QStringLiteral(" has a stray ~")};
        // An object's key is tried first, so "0" on an object is a key. Only arrays take an index,
        // and "-" is never one.
        if (at.isObject() && at.toObject().contains(*token)) {
            at = at.toObject().value(*token);
            continue;
        }
        const std::optional<qsizetype> index = at.isArray() ? ArrayIndex(*token) : std::nullopt;
        if (index && *index < at.toArray().size()) {
            at = at.toArray().at(*index);
            continue;
        }
        return {std::nullopt, QStringLiteral("no value at ") + pointer};
    }
    // Marked strings report the number without the mark, cut to 40 characters.
    if (at.isString() && at.toString().startsWith(kOutOfRangeMark))
        return {std::nullopt, QStringLiteral("hashrate ") + at.toString().mid(1, 40) +
                                  QStringLiteral(" is out of range")};
    if (!at.isDouble())
        return {std::nullopt,
                QStringLiteral("hashrate ") + ShownValue(at) + QStringLiteral(" is not a number")};
    return {at.toDouble(), {}};
}

std::optional<HashrateMinimum> ParseHashrateMinimum(const QString& text) {
    const QString trimmed = text.trimmed();
    // An empty setting keeps the default: strictly above 0.
    if (trimmed.isEmpty())
        return HashrateMinimum{};
    bool ok = false;
    const double least = trimmed.toDouble(&ok);
    // "inf", "nan" and text that is not a number are refused.
    if (!ok || !std::isfinite(least))
        return std::nullopt;
    // A given number is an inclusive least, so "0" accepts a hashrate of 0, which an empty setting
    // does not.
    return HashrateMinimum{least, false};
}

QString HashrateFailure(const HashrateReading& reading, const HashrateMinimum& minimum) {
    if (!reading.value)
        return reading.problem;
    const double value = *reading.value;
    // With an empty minimum, a value of 0 gives "hashrate 0 is not above 0". With "1", a value of
    // 0.5 gives "hashrate 0.5 < 1".
    if (minimum.strictlyAbove && !(value > minimum.least))
        return QStringLiteral("hashrate ") + HashrateText(value) +
               QStringLiteral(" is not above ") + HashrateText(minimum.least);
    if (!minimum.strictlyAbove && value < minimum.least)
        return QStringLiteral("hashrate ") + HashrateText(value) + QStringLiteral(" < ") +
               HashrateText(minimum.least);
    return {};
}

QString HashrateText(double value) {
    // Twelve significant digits: 1234.5 shows as "1234.5" and 1e15 as "1e+15".
    return QString::number(value, 'g', 12);
}
