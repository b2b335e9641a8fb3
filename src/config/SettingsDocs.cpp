#include "config/SettingsDocs.h"

#include <QStringList>

namespace {

QString Latin1(const char* text) {
    return QString::fromLatin1(text);
}

// The range, where the value has one to say: "0 to 1000".
QString Range(const SettingRow& row) {
    if (row.kind == ValueKind::Count)
        return QStringLiteral("%1 to %2").arg(row.min).arg(row.max);
    if (row.kind == ValueKind::Text && row.max > 0)
        return QStringLiteral("at most %1 characters").arg(row.max);
    return {};
}

// What the key takes, as a man page writes it.
QString ManValue(const SettingRow& row) {
    if (row.kind == ValueKind::Switch)
        return row.file == SettingFile::ConfigInf ? QStringLiteral("_0_|_1_")
                                                  : QStringLiteral("_true_|_false_");
    if (row.kind == ValueKind::Choice)
        return u'_' + Latin1(row.choices).replace(u'|', QStringLiteral("_|_")) + u'_';
    return u'_' + Latin1(row.valueName ? row.valueName : "VALUE") + u'_';
}

QString Sentence(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

const char* SettingFileName(SettingFile file) {
    return file == SettingFile::ConfigInf ? "config.inf" : "brindlecove.ini";
}

QString ReadmeSettingsTable(std::span<const SettingRow> rows) {
    QString table =
        QStringLiteral("| Key | Option | Default | Meaning |\n| --- | --- | --- | --- |\n");
    for (const SettingRow& row : rows) {
        const QString option = OptionShown(row);
        QString defaultCell = u'`' + DefaultShown(row) + u'`';
        if (row.defaultNote)
            defaultCell += QStringLiteral(" (") + QString::fromUtf8(row.defaultNote) + u')';
        QString meaning = QString::fromUtf8(row.meaning);
        if (const QString range = Range(row); !range.isEmpty())
            meaning += QStringLiteral(" (") + range + u')';
        // A "|" inside a cell would end it, in code as well.
        table += QStringLiteral("| `") + Latin1(row.key) + QStringLiteral("` | ") +
                 (option.isEmpty()
                      ? QString()
                      : u'`' + QString(option).replace(u'|', QStringLiteral("\\|")) + u'`') +
                 (option.isEmpty() ? QStringLiteral("| ") : QStringLiteral(" | ")) + defaultCell +
                 QStringLiteral(" | ") + meaning.replace(u'|', QStringLiteral("\\|")) +
                 QStringLiteral(" |\n");
    }
    return table;
}

QString ManSettingsEntries(std::span<const SettingRow> rows) {
    QStringList entries;
    for (const SettingRow& row : rows) {
        QString head = u'*' + Latin1(row.key) + QStringLiteral("*=") + ManValue(row) +
                       QStringLiteral(" (in *") + Latin1(SettingFileName(row.file)) + u'*';
        if (row.option) {
            head += QStringLiteral("; *--") + Latin1(row.option) + u'*';
            if (row.kind != ValueKind::Switch || row.valueName)
                head += u' ' + ManValue(row);
        }
        head += u')';
        QString body = Sentence(QString::fromUtf8(row.meaning)) + u'.';
        if (const QString range = Range(row); !range.isEmpty())
            body += u' ' + Sentence(range) + u'.';
        body += QStringLiteral(" Default ") + DefaultShown(row);
        if (row.defaultNote)
            body += QStringLiteral(" (") + QString::fromUtf8(row.defaultNote) + u')';
        body += u'.';
        entries << head + QStringLiteral("\n\t") + body + u'\n';
    }
    return entries.join(u'\n');
}

QString ReadmeBlockBegin(SettingFile file) {
    return QStringLiteral("<!-- %1 settings: made from src/config/SettingsRegistry.cpp -->")
        .arg(Latin1(SettingFileName(file)));
}

QString ReadmeBlockEnd(SettingFile file) {
    return QStringLiteral("<!-- end of %1 settings -->").arg(Latin1(SettingFileName(file)));
}

QString ManBlockBegin() {
    return QStringLiteral("; settings: made from src/config/SettingsRegistry.cpp");
}

QString ManBlockEnd() {
    return QStringLiteral("; end of settings");
}

QString BlockBetween(const QString& text, const QString& begin, const QString& end) {
    const qsizetype from = text.indexOf(begin + u'\n');
    if (from < 0)
        return {};
    const qsizetype start = from + begin.size() + 1;
    const qsizetype to = text.indexOf(u'\n' + end, start - 1);
    if (to < 0)
        return {};
    return text.mid(start, to + 1 - start);
}
