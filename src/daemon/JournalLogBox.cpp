#include "daemon/JournalLogBox.h"

#include "daemon/JournalLine.h"

void JournalLogBox::setText(const QString& text) {
    text_ = text;
    pending_.clear();
    emitLines(text);
}

void JournalLogBox::append(const QString& text) {
    text_ += text;
    emitLines(text);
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
            output_(JournalLine::Format(line));
    }
}
