/*
 * Builds one QCommandLineOption for each row that names an option and keeps the row's index beside
 * it, so that read can find the row again, check the value and store it under that index. addTo
 * puts these options on the parser before it parses, and read then looks only at the ones set.
 */
#include "app/SettingOptions.h"

SettingOptionSet::SettingOptionSet(std::span<const SettingRow> rows) : rows_(rows) {
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const SettingRow& row = rows[at];
        if (!row.option)
            continue;
        QCommandLineOption option(QString::fromLatin1(row.option), Help(row));
        // A switch takes no value unless its row names one, while a count or text always takes one
        // and shows VALUE when the row names none.
        if (row.kind != ValueKind::Switch || row.valueName)
            option.setValueName(QString::fromLatin1(row.valueName ? row.valueName : "VALUE"));
        // The index points back into rows_, a span, so the rows passed in must outlive this set.
        options_.emplace_back(static_cast<int>(at), option);
    }
}

QString SettingOptionSet::Help(const SettingRow& row) {
    if (row.optionHelp)
        return QString::fromUtf8(row.optionHelp);
    QString meaning = QString::fromUtf8(row.meaning);
    if (row.defaultNote)
        meaning +=
            QStringLiteral("; %1 = %2").arg(DefaultShown(row), QString::fromUtf8(row.defaultNote));
    // Only ConfigInf rows name config.inf, and any other file value names brindlecove.ini.
    const char* file = row.file == SettingFile::ConfigInf ? "config.inf" : "brindlecove.ini";
    QString help =
        QStringLiteral("%1 (%2 in %3).").arg(meaning, QLatin1String(row.key), QLatin1String(file));
    // The text always holds at least the bracketed part, so index 0 exists, and a meaning such as
    // "port" becomes "Port".
    help[0] = help[0].toUpper();
    return help;
}

void SettingOptionSet::addTo(QCommandLineParser& parser) const {
    for (const auto& [at, option] : options_)
        parser.addOption(option);
}

bool SettingOptionSet::read(const QCommandLineParser& parser, SettingOptions* given,
                            QString* error) const {
    for (const auto& [at, option] : options_) {
        if (!parser.isSet(option))
            continue;
        const SettingRow& row = rows_[static_cast<std::size_t>(at)];
        // A switch that has no value name is stored as "true" whenever it is set.
        const QString value = row.kind == ValueKind::Switch && !row.valueName
                                  ? QStringLiteral("true")
                                  : parser.value(option);
        if (!ParseSettingValue(row, value)) {
            *error = QStringLiteral("--%1 takes %2, not '%3'")
                         .arg(QLatin1String(row.option), ExpectedValue(row), value);
            return false;
        }
        given->insert(at, value);
    }
    return true;
}
