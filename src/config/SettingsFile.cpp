#include "config/SettingsFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

QString KeyName(const SettingRow& row) {
    return QString::fromLatin1(row.key);
}

// A file of a few settings is a few hundred bytes.
constexpr qint64 kMaxFileBytes = 64 * 1024;

const char* KindWord(ValueKind kind) {
    switch (kind) {
    case ValueKind::Switch:
        return "a switch";
    case ValueKind::Count:
        return "a count";
    case ValueKind::Text:
        return "a text";
    case ValueKind::Choice:
        return "a choice";
    }
    return "a value";
}

// A value as the run log and the report show it: a text in quotes, so that an empty one shows.
QString Shown(const SettingRow& row, const SettingValue& value) {
    if (row.secret)
        return value.text.isEmpty() ? QStringLiteral("\"\"") : QStringLiteral("(set, not shown)");
    return row.kind == ValueKind::Text ? u'"' + SettingValueText(row, value) + u'"'
                                       : SettingValueText(row, value);
}

// What happens to a setting that cannot be read: its safe value, at start-up and on a reload
// alike (a running "no dry run" must not outlive a file that no longer says so), else the
// running value on a reload and the default at start-up.
QString Fallback(const SettingRow& row, const SettingValue* running) {
    if (row.unreadableMeans)
        return QString::fromUtf8(row.unreadableMeans);
    if (running)
        return QStringLiteral("the running value %1 is kept").arg(Shown(row, *running));
    return QStringLiteral("the default %1 applies").arg(Shown(row, DefaultValue(row)));
}

SettingValue FallbackValue(const SettingRow& row, const SettingValue* running) {
    if (row.unreadableMeans)
        return SettingValue(row.unreadableNumber);
    return running ? *running : DefaultValue(row);
}

// The lines that set one key of the top level (or [General]), in the file's order.
struct KeyLine {
    int line;
    QString value;
};

// Every key of the top level set on more than one line: QSettings keeps the last one without a
// word, so "DryRun=true" above "DryRun=false" would turn real resets on unseen.
QMap<QString, QList<KeyLine>> RepeatedKeys(const QString& text) {
    QMap<QString, QList<KeyLine>> keys;
    bool topLevel = true;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            topLevel = line == QLatin1String("[General]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!topLevel || line.startsWith(u';') || equals <= 0)
            continue;
        keys[line.left(equals).trimmed()].append(
            {static_cast<int>(i + 1), line.mid(equals + 1).trimmed()});
    }
    for (auto it = keys.begin(); it != keys.end();)
        it = it->size() > 1 ? std::next(it) : keys.erase(it);
    return keys;
}

QString LineNumbers(const QList<KeyLine>& lines) {
    QStringList numbers;
    for (const KeyLine& line : lines)
        numbers << QString::number(line.line);
    return numbers.join(QStringLiteral(", "));
}

// Whether the lines give one value of the row, however spelt ("true" and "yes").
bool SameValue(const SettingRow& row, const QList<KeyLine>& lines) {
    const std::optional<SettingValue> first = ParseSettingValue(row, lines.first().value);
    return first && std::all_of(lines.cbegin(), lines.cend(), [&](const KeyLine& line) {
               return ParseSettingValue(row, line.value) == first;
           });
}

// A row set beside the one that is used in its place: said once, whichever way both came.
void SayWhichIsUsed(SettingsLoad& load, std::span<const SettingRow> rows) {
    if (load.values.size() != rows.size())
        return;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (!rows[at].yieldsTo || load.values[at].text.isEmpty())
            continue;
        for (std::size_t other = 0; other < rows.size(); ++other) {
            if (qstrcmp(rows[other].key, rows[at].yieldsTo) != 0 ||
                load.values[other].text.isEmpty())
                continue;
            const QString problem = QStringLiteral("%1 and %2 are both set: %2 is used, %1 is not")
                                        .arg(KeyName(rows[at]), KeyName(rows[other]));
            if (!load.problems.contains(problem))
                load.problems << problem;
        }
    }
}

// Reads a file for the rows; keeps the running values at hand by the row's place.
class Reader {
public:
    Reader(std::span<const SettingRow> rows, const std::vector<SettingValue>* running)
        : rows_(rows), running_(running) {
        load_ = DefaultSettings(rows);
    }

    const SettingValue* running(std::size_t at) const {
        return running_ && at < running_->size() ? &(*running_)[at] : nullptr;
    }

    void unreadable(std::size_t at) {
        load_.values[at] = FallbackValue(rows_[at], running(at));
        load_.source[at] = SettingSource::Unreadable;
    }

    std::optional<std::size_t> named(const QString& name, Qt::CaseSensitivity sensitivity) const {
        for (std::size_t at = 0; at < rows_.size(); ++at)
            if (name.compare(QLatin1String(rows_[at].key), sensitivity) == 0)
                return at;
        return std::nullopt;
    }

    // A key that means a safe-side row but is not written so: another case, a section, a
    // byte-order mark.
    std::optional<std::size_t> namesGuardedOtherwise(const QString& name) const {
        const QString last = name.section(u'/', -1).remove(QChar(0xFEFF)).trimmed();
        for (std::size_t at = 0; at < rows_.size(); ++at)
            if (rows_[at].unreadableMeans && name != QLatin1String(rows_[at].key) &&
                last.compare(QLatin1String(rows_[at].key), Qt::CaseInsensitive) == 0)
                return at;
        return std::nullopt;
    }

    SettingsLoad read(const QString& path);

private:
    std::span<const SettingRow> rows_;
    const std::vector<SettingValue>* running_;
    SettingsLoad load_;
};

// Why the file cannot be read as settings, or nothing; the text when it can.
QString FileProblem(const QString& path, const QFileInfo& info, QString* read) {
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() > kMaxFileBytes)
        return QStringLiteral("%1 bytes, more than such a file holds").arg(info.size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return QStringLiteral("more than %1 bytes").arg(kMaxFileBytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (bytes.contains('\0') || utf8.hasError())
        return QStringLiteral("not UTF-8 text");
    // QSettings passes over a line it cannot read; a "DryRun" alone must not go unnoticed.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (!line.isEmpty() && !line.startsWith(u';') && !line.startsWith(u'#') &&
            !line.startsWith(u'[') && !line.contains(u'='))
            return QStringLiteral("line %1 is neither a key=value, a [section] nor a comment")
                .arg(i + 1);
    }
    *read = text;
    return {};
}

SettingsLoad Reader::read(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return load_;
    const QString fileName = info.fileName();
    const QString where = fileName + QStringLiteral(": ");
    QString text;
    QString problem = FileProblem(path, info, &text);
    std::optional<QSettings> file;
    if (problem.isEmpty()) {
        file.emplace(path, QSettings::IniFormat);
        if (file->status() != QSettings::NoError)
            problem = QStringLiteral("not an INI file");
    }
    if (!problem.isEmpty()) {
        const auto guarded = std::find_if(rows_.begin(), rows_.end(), [](const SettingRow& row) {
            return row.unreadableMeans != nullptr;
        });
        for (std::size_t at = 0; at < rows_.size(); ++at)
            unreadable(at);
        const QString others = running_ ? QStringLiteral("the running settings are kept")
                                        : QStringLiteral("the settings take their defaults");
        load_.problems << QStringLiteral("Cannot read %1: %2; ").arg(fileName, problem) +
                              (guarded != rows_.end()
                                   ? QString::fromUtf8(guarded->unreadableMeans) +
                                         (running_ ? QStringLiteral(", the other running "
                                                                    "settings are kept")
                                                   : QStringLiteral(", the other settings take "
                                                                    "their defaults"))
                                   : others);
        return load_;
    }
    const QMap<QString, QList<KeyLine>> repeated = RepeatedKeys(text);
    const QStringList names = file->allKeys();
    for (const QString& name : names) {
        // Keys before any section are QSettings' "General" ones.
        const std::optional<std::size_t> at = named(name, Qt::CaseSensitive);
        if (!at) {
            if (const auto guarded = namesGuardedOtherwise(name)) {
                unreadable(*guarded);
                load_.problems << QStringLiteral("Cannot read %1 in %2: the key is written "
                                                 "\"%3\"; %4")
                                      .arg(KeyName(rows_[*guarded]), fileName, name,
                                           Fallback(rows_[*guarded], running(*guarded)));
            } else if (const auto near = named(name, Qt::CaseInsensitive)) {
                load_.problems << where + QStringLiteral("\"%1\" is not \"%2\" (case matters), "
                                                         "ignored")
                                              .arg(name, KeyName(rows_[*near]));
            } else {
                load_.problems << where + QStringLiteral("unknown key \"%1\", ignored").arg(name);
            }
            continue;
        }
        const SettingRow& row = rows_[*at];
        const auto again = repeated.constFind(name);
        if (again != repeated.cend() && row.unreadableMeans && !SameValue(row, *again)) {
            unreadable(*at);
            load_.problems << QStringLiteral("Cannot read %1 in %2: it is set %3 times, on lines "
                                             "%4, not all to one value; %5")
                                  .arg(KeyName(row), fileName)
                                  .arg(again->size())
                                  .arg(LineNumbers(*again), Fallback(row, running(*at)));
            continue;
        }
        // A comma makes QSettings read a list: take the text as the user wrote it.
        const QVariant raw = file->value(name);
        const QString text = raw.typeId() == QMetaType::QStringList
                                 ? raw.toStringList().join(QLatin1String(","))
                                 : raw.toString();
        const std::optional<SettingValue> value = ParseSettingValue(row, text);
        if (!value) {
            unreadable(*at);
            if (row.unreadableMeans)
                load_.problems << QStringLiteral("Cannot read %1=%2 in %3: %4 is %5; %6")
                                      .arg(KeyName(row), text, fileName,
                                           QLatin1String(KindWord(row.kind)), ExpectedValue(row),
                                           Fallback(row, running(*at)));
            else
                load_.problems << where + QStringLiteral("%1=%2 is not %3; %4")
                                              .arg(KeyName(row), text, ExpectedValue(row),
                                                   Fallback(row, running(*at)));
            continue;
        }
        load_.values[*at] = *value;
        load_.source[*at] = SettingSource::File;
        if (again != repeated.cend())
            load_.problems << where + QStringLiteral("%1 is set %2 times, on lines %3: the last "
                                                     "one, %4, is used; keep one line")
                                          .arg(KeyName(row))
                                          .arg(again->size())
                                          .arg(LineNumbers(*again), Shown(row, *value));
    }
    // What another key named a safe-side row could not give stays so where it is set as well.
    for (const QString& name : names)
        if (const auto guarded = namesGuardedOtherwise(name))
            if (load_.source[*guarded] == SettingSource::File)
                unreadable(*guarded);
    SayWhichIsUsed(load_, rows_);
    return load_;
}

} // namespace

SettingsLoad DefaultSettings(std::span<const SettingRow> rows) {
    SettingsLoad load;
    for (const SettingRow& row : rows)
        load.values.push_back(DefaultValue(row));
    load.source.assign(rows.size(), SettingSource::Default);
    return load;
}

SettingsLoad LoadSettingsFile(const QString& path, std::span<const SettingRow> rows,
                              const std::vector<SettingValue>* running) {
    return Reader(rows, running).read(path);
}

SettingsLoad MergeSettingOptions(SettingsLoad fromFile, std::span<const SettingRow> rows,
                                 const SettingOptions& options) {
    if (fromFile.values.size() != rows.size()) {
        QStringList problems = std::move(fromFile.problems);
        fromFile = DefaultSettings(rows);
        fromFile.problems = std::move(problems);
    }
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (it.key() < 0 || static_cast<std::size_t>(it.key()) >= rows.size())
            continue;
        const SettingRow& row = rows[static_cast<std::size_t>(it.key())];
        const std::optional<SettingValue> value = ParseSettingValue(row, it.value());
        if (!value) {
            fromFile.problems << QStringLiteral("--%1 %2 is not %3; ignored")
                                     .arg(QLatin1String(row.option), it.value(),
                                          ExpectedValue(row));
            continue;
        }
        fromFile.values[static_cast<std::size_t>(it.key())] = *value;
        fromFile.source[static_cast<std::size_t>(it.key())] = SettingSource::CommandLine;
    }
    SayWhichIsUsed(fromFile, rows);
    return fromFile;
}

QString SettingsReport(const QString& path, std::span<const SettingRow> rows,
                       const SettingsLoad& load) {
    const SettingsLoad shown =
        load.values.size() == rows.size() ? load : MergeSettingOptions(load, rows, {});
    QString report = path;
    report += QFileInfo::exists(path) ? QStringLiteral("\n")
                                      : QStringLiteral(" (not found: the defaults apply)\n");
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const SettingRow& row = rows[at];
        const SettingValue& value = shown.values[at];
        const SettingSource source = shown.source[at];
        const QString from = source == SettingSource::File ? QStringLiteral("from the file")
                             : source == SettingSource::CommandLine
                                 ? QStringLiteral("from --%1").arg(QLatin1String(row.option))
                             : source == SettingSource::Unreadable
                                 ? QStringLiteral("cannot be read")
                                 : QStringLiteral("default");
        report += KeyName(row) + u'=' + Shown(row, value) + QStringLiteral(" (") + from + u')';
        if (row.effect)
            report += QStringLiteral(": ") + row.effect(value);
        report += u'\n';
    }
    for (const QString& problem : shown.problems)
        report += QStringLiteral("  ") + problem + u'\n';
    return report;
}
