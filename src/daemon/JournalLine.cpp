#include "daemon/JournalLine.h"

namespace JournalLine {

int Priority(event::Severity severity) {
    switch (severity) {
    case event::Severity::Info:
        return kInfo;
    case event::Severity::Notice:
        return kNotice;
    case event::Severity::Warning:
        return kWarning;
    case event::Severity::Error:
        return kError;
    }
    return kInfo;
}

QByteArray Format(const QString& line, int priority) {
    QString flat = line;
    // One journal entry per line: anything that would break it becomes a space.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return '<' + QByteArray::number(priority) + '>' + flat.toUtf8() + '\n';
}

} // namespace JournalLine
