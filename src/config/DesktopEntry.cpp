#include "config/DesktopEntry.h"

#include <QStringList>

namespace desktop_entry {

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

QString KeyOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

} // namespace

QString EscapeString(const QString& value) {
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString ExecArgument(const QString& argument) {
    // Quoted always: a path may hold any of the reserved characters.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return EscapeString(quoted);
}

QByteArray WithExec(const QByteArray& existing, const QString& name, const QString& program) {
    const QString execLine = QStringLiteral("Exec=") + ExecArgument(program);
    const QString typeLine = QStringLiteral("Type=Application");
    const QString nameLine = QStringLiteral("Name=") + EscapeString(name);

    QStringList lines = QString::fromUtf8(existing).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == kGroup) {
            group = i;
            break;
        }
    }
    if (group < 0) {
        // Keys before the first group are not allowed, so the group goes first.
        lines.prepend(kGroup);
        group = 0;
    }
    qsizetype end = group + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
        ++end;

    bool hasExec = false, hasType = false, hasName = false;
    for (qsizetype i = group + 1; i < end; ++i) {
        const QString key = KeyOf(lines[i]);
        if (key == QLatin1String("Exec")) {
            if (hasExec) {
                // A key twice in a group is not allowed; a second Exec would run something else.
                lines.removeAt(i--);
                --end;
                continue;
            }
            lines[i] = execLine;
            hasExec = true;
        }
        hasType = hasType || key == QLatin1String("Type");
        hasName = hasName || key == QLatin1String("Name");
    }
    QStringList missing;
    if (!hasType)
        missing << typeLine;
    if (!hasName)
        missing << nameLine;
    if (!hasExec)
        missing << execLine;
    for (qsizetype i = 0; i < missing.size(); ++i)
        lines.insert(group + 1 + i, missing[i]);

    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace desktop_entry
