#include "config/EtcFiles.h"

#include "config/SettingsDocs.h"

#include <QStringList>

namespace {

// What values the key takes, with its default: "10 to 1270, default 180".
QString RangeAndDefault(const SettingRow& row) {
    QString text;
    switch (row.kind) {
    case ValueKind::Switch:
        text = row.file == SettingFile::ConfigInf ? QStringLiteral("0 or 1")
                                                  : QStringLiteral("true or false");
        break;
    case ValueKind::Count:
        text = QStringLiteral("%1 to %2").arg(row.min).arg(row.max);
        break;
    case ValueKind::Text:
        text = row.max > 0 ? QStringLiteral("a text of at most %1 characters").arg(row.max)
                           : QStringLiteral("a text");
        break;
    case ValueKind::Choice:
        text = QStringLiteral("one of ") +
               QString::fromLatin1(row.choices).replace(u'|', QStringLiteral(" or "));
        break;
    }
    text += QStringLiteral(", default ") + DefaultShown(row);
    if (row.defaultNote)
        text += QStringLiteral(" (") + QString::fromUtf8(row.defaultNote) + u')';
    return text;
}

QString FirstUpper(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Joins the words of an option so that a line break never falls between them.
constexpr QChar kKeptTogether(0xA0);

// Comment lines of at most 79 characters, each starting "; ".
QString CommentLines(const QString& text) {
    QString lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > 77) {
            lines += QStringLiteral("; ") + line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines += QStringLiteral("; ") + line + u'\n';
    return lines.replace(kKeptTogether, u' ');
}

} // namespace

QString ShippedConfigInf(std::span<const SettingRow> rows) {
    QString text;
    for (const SettingRow& row : rows)
        text += QString::fromLatin1(row.key) + u'=' +
                (row.shippedText ? QString::fromLatin1(row.shippedText)
                                 : SettingValueText(row, DefaultValue(row))) +
                QStringLiteral(";//") + FirstUpper(QString::fromUtf8(row.meaning)) +
                QStringLiteral(". ") + FirstUpper(RangeAndDefault(row)) + QStringLiteral("\r\n");
    return text;
}

QString ShippedSettingsIni(std::span<const SettingRow> rows) {
    QString text = CommentLines(QStringLiteral(
                       "Settings of the Brindlecove watchdog service besides config.inf: see "
                       "brindlecove-settings(5). Each is also an option of brindlecoved, which "
                       "beats this file. A switch is true/false, yes/no, on/off or 1/0. Remove "
                       "the \";\" in front of a key to set it; a key left commented out keeps "
                       "its default. The service reads this file as the user brindlecove: to "
                       "keep MinerToken from others, make it root:brindlecove 0640, never "
                       "readable by root alone (a file the service cannot read is a dry run).")) +
                   QStringLiteral("[General]\n");
    for (const SettingRow& row : rows) {
        QString about = FirstUpper(QString::fromUtf8(row.meaning)) + QStringLiteral(". ") +
                        FirstUpper(RangeAndDefault(row));
        if (const QString option = OptionShown(row); !option.isEmpty())
            about += QStringLiteral("; option ") + QString(option).replace(u' ', kKeptTogether);
        text += u'\n' + CommentLines(about + u'.') + u';' + QString::fromLatin1(row.key) + u'=' +
                SettingValueText(row, DefaultValue(row)) + u'\n';
    }
    return text;
}

QString ManFileBlockBegin(SettingFile file) {
    return QStringLiteral("; %1 keys: made from src/config/SettingsRegistry.cpp")
        .arg(QLatin1String(SettingFileName(file)));
}

QString ManFileBlockEnd(SettingFile file) {
    return QStringLiteral("; end of %1 keys").arg(QLatin1String(SettingFileName(file)));
}
