#include "daemon/JournalLogBox.h"

#include "daemon/JournalLine.h"

#include <utility>

void JournalLogBox::setText(const QString& text) {
    text_ = text;
    pending_.clear();
    emitLines(text);
}

void JournalLogBox::append(const QString& text) {
    text_ += text;
    emitLines(text);
}

void JournalLogBox::appendLine(const QString& line, event::Severity severity) {
    text_ += line + QStringLiteral("\r\n");
    // A line still open is finished by this one's end, as the text shows it.
    const QString whole = std::exchange(pending_, QString()) + line;
    if (!whole.isEmpty())
        output_(JournalLine::Format(whole, JournalLine::Priority(severity)));
}

void JournalLogBox::emitLines(const QString& text) {
    pending_ += text;
    qsizetype end;
    while ((end = pending_.indexOf(QLatin1Char('\n'))) >= 0) {
        QString line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            output_(JournalLine::Format(line, JournalLine::kInfo));
    }
}
