#include "config/MinerRestartValues.h"

#include <QProcess>

namespace {

constexpr qsizetype kMaxUnitName = 255;
constexpr QLatin1StringView kServiceSuffix(".service");

bool UnitNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u':' || c == u'-' || c == u'_' || c == u'.' || c == u'\\' || c == u'@';
}

// QProcess::splitCommand leaves an open quote to the end of the line without a word: scanned
// here with its own rules, so that a lost quote is said rather than run.
bool QuotesClose(const QString& command) {
    int quotes = 0;
    bool inQuote = false;
    for (const QChar c : command) {
        if (c == u'"') {
            if (++quotes == 3)
                quotes = 0;
            continue;
        }
        if (quotes == 1)
            inQuote = !inQuote;
        quotes = 0;
    }
    if (quotes == 1)
        inQuote = !inQuote;
    return !inQuote;
}

} // namespace

bool IsPlainServiceName(const QString& unit) {
    if (unit.size() > kMaxUnitName || !unit.endsWith(kServiceSuffix))
        return false;
    const QString name = unit.chopped(kServiceSuffix.size());
    // "-" first would read as an option to systemctl; "name@" is a template, not a unit.
    if (name.isEmpty() || name.startsWith(u'-') || name.startsWith(u'@') || name.endsWith(u'@') ||
        name.count(u'@') > 1)
        return false;
    for (const QChar c : name)
        if (!UnitNameChar(c))
            return false;
    return true;
}

std::optional<QStringList> SplitMinerCommand(const QString& command) {
    if (!QuotesClose(command))
        return std::nullopt;
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

bool IsMinerCommand(const QString& command) {
    return SplitMinerCommand(command).has_value();
}
