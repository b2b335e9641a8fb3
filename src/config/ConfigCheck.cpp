/*
 * Judges a config.inf without writing it. The bytes are decoded and parsed as start-up parses
 * them. Findings come from three passes: the raw lines (CheckLines), the parsed values
 * (CheckValues) and each key's understood line (Understood). The report starts with the path and
 * the encoding, gives one line per key in kSettingKeys order, then lists the findings with
 * duplicates removed. The file is sound only when no finding remains.
 */
#include "config/ConfigCheck.h"

#include "config/ConfigFile.h"
#include "config/ConfigSettings.h"
#include "config/ConfigText.h"
#include "config/HostNameCheck.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

QString EncodingName(const QByteArray& bytes, bool usedFallback) {
    // The byte-order marks are tested before the fallback flag, so a UTF-16 file is named as such
    // whatever Decode reported.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16 little-endian with a byte-order mark; Save writes UTF-8");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16 big-endian with a byte-order mark; Save writes UTF-8");
    if (usedFallback)
        return QStringLiteral("GB18030; Save writes UTF-8");
    return QStringLiteral("UTF-8");
}

const SettingKey* KeyNamed(const QString& name, Qt::CaseSensitivity sensitivity) {
    // A linear search; the pointer is into the key table itself, and nullptr means no key matches.
    for (const SettingKey& key : kSettingKeys)
        if (name.compare(QLatin1String(key.name), sensitivity) == 0)
            return &key;
    return nullptr;
}

// One line per setting: the value as read and what the program does with it.
QString Understood(const SettingKey& key, const std::optional<QString>& value,
                   QStringList& findings) {
    const QString name = QString::fromLatin1(key.name);
    // A missing value is judged as its default text, so the line still tells what the default
    // would do.
    const QString shown = value ? *value : QString::fromLatin1(key.defaultText);
    QString line = name + u'=' + shown + QStringLiteral(": ");
    // Texts in quotes, so that an empty default shows.
    const QString defaultShown =
        key.kind == SettingKind::Text ? QStringLiteral("\"%1\"").arg(shown) : shown;
    // A missing TimedRestartDays is no restart at all, not the default's 7 days.
    if (!value)
        line = name + (key.kind == SettingKind::Days ? QStringLiteral(" (missing): ")
                                                     : QStringLiteral(" (missing, default ") +
                                                           defaultShown + QStringLiteral("): "));
    switch (key.kind) {
    case SettingKind::Seconds: {
        // The line shows the time the board gets, units times seconds per unit, not the number as
        // written; the note is added only when a written value was read otherwise.
        const TimeoutSetting timeout = ReadTimeout(shown);
        line += QStringLiteral("the board resets the PC after %1 s without a feed")
                    .arg(timeout.units * kSecondsPerTimeoutUnit);
        // The run log's own line: English, as the rest of the check.
        if (value && timeout.reading != TimeoutReading::AsWritten)
            findings << TimeoutNote(0, shown, timeout);
        break;
    }
    case SettingKind::Days: {
        // A missing key leaves the restart off for the run that writes the default.
        const int days = value ? WholeNumber(shown) : 0;
        line += days > 0 ? QStringLiteral("a restart every %1 days").arg(days)
                         : QStringLiteral("no scheduled restart");
        // Only a written value is held against the range: the default is never reported here.
        if (value && (days < key.min || days > key.max))
            findings << QStringLiteral("%1=%2 is outside %3-%4 days, which the window cannot show")
                            .arg(name, shown)
                            .arg(key.min)
                            .arg(key.max);
        break;
    }
    case SettingKind::Text: {
        // The host name is looked up without the blanks around it, a title taken as written.
        const QString watched = key.id == SettingId::HttpName ? shown.trimmed() : shown;
        line += watched.isEmpty() ? QStringLiteral("not watched")
                                  : QStringLiteral("\"%1\" is watched").arg(watched);
        break;
    }
    case SettingKind::Check: {
        // Only exactly 1 reads "on"; 0 is "off" with no finding, and 2 is "off (left unchecked)"
        // with a finding.
        const int state = WholeNumber(shown);
        line += state == 1 ? QStringLiteral("on") : QStringLiteral("off");
        if (value && state != 0 && state != 1) {
            line += QStringLiteral(" (left unchecked)");
            findings << QStringLiteral("%1=%2 is neither 0 nor 1: ignored").arg(name, shown);
        }
        break;
    }
    }
    // Missing Timeout gets its own finding because start-up then rewrites the whole file; a
    // missing Days key gets advice to write a value; any other gets the default.
    if (!value)
        findings << (key.id == SettingId::Timeout
                         ? QStringLiteral("timeout is missing: start-up would apply the default "
                                          "time-out and restart days and write the file anew, the "
                                          "old one kept as config.inf.bak")
                     : key.kind == SettingKind::Days
                         ? name + QStringLiteral(" is missing: no scheduled restart; write ") +
                               name + QStringLiteral("=0; or the number of days")
                         : name + QStringLiteral(" is missing: the default ") + defaultShown +
                               QStringLiteral(" applies"));
    return line;
}

// What each line says that start-up would not take as written.
void CheckLines(const QString& text, QStringList& findings) {
    QSet<QString> seen;
    // CRLF becomes LF so both line ends count alike; a lone CR stays inside its line.
    const QStringList lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Numbered from 1 over the decoded text before any lines are joined, so the numbers match
        // the file as an editor shows it.
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        const qsizetype equals = line.indexOf(u'=');
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        if (equals < 0) {
            // Without "=", the first word up to a blank or ";" is tried as a key regardless of
            // case, so a key written without "=" is reported as such.
            const QString first = name.section(QRegularExpression(QStringLiteral("[\\s;]")), 0, 0);
            if (KeyNamed(first, Qt::CaseInsensitive))
                findings << where + QStringLiteral("key \"%1\" without \"=\"").arg(first);
            else
                findings << where + QStringLiteral("not a setting, ignored");
            continue;
        }
        const SettingKey* exact = KeyNamed(name, Qt::CaseSensitive);
        // The autorun key is accepted though it is not in the table; a name that matches a key
        // only when case is ignored is reported as a case mistake.
        if (!exact && name != QLatin1String(kAutorunKey)) {
            if (const SettingKey* near = KeyNamed(name, Qt::CaseInsensitive))
                findings << where + QStringLiteral("\"%1\" is not \"%2\" (case matters), ignored")
                                        .arg(name, QLatin1String(near->name));
            else
                findings << where + QStringLiteral("unknown key \"%1\", ignored").arg(name);
            continue;
        }
        // seen holds names in their exact case, so each later repeat of a key gives a finding of
        // its own.
        if (seen.contains(name))
            findings << where +
                            QStringLiteral("%1 again, ignored (the first one counts)").arg(name);
        seen.insert(name);
    }
}

// The line to write instead, as config.inf holds it.
QString WriteInstead(const SettingKey& key, const QString& value) {
    return QStringLiteral("write %1=%2;").arg(QLatin1String(key.name), value);
}

// What a value holds that an administrator would not mean: blanks around it, a host name that
// cannot be one, a window title that no window has. Each with its key and the fix.
void CheckValues(const ConfigSettings& settings, QStringList& findings) {
    for (const SettingKey& key : kSettingKeys) {
        const std::optional<QString>& value = settings.value(key.id);
        // Missing keys are left to Understood, which reports them.
        if (!value)
            continue;
        const QString name = QString::fromLatin1(key.name);
        const QString trimmed = value->trimmed();
        // A value of blanks only is not reported here; for AppName it has its own finding below.
        if (*value != trimmed && !trimmed.isEmpty())
            findings << QStringLiteral("%1=\"%2\" has blanks around the value: %3")
                            .arg(name, *value, WriteInstead(key, trimmed));
        if (key.id == SettingId::HttpName) {
            QString fix;
            const QString problem = HostNameProblem(trimmed, &fix);
            // An empty problem means the host name passes; when HostNameProblem gives no fix, the
            // generic advice is shown instead.
            if (!problem.isEmpty())
                findings << QStringLiteral("%1=%2 %3: %4")
                                .arg(name, trimmed, problem,
                                     fix.isEmpty()
                                         ? QStringLiteral("write the host name alone, or nothing "
                                                          "to watch no host")
                                         : WriteInstead(key, fix));
        }
        if (key.id == SettingId::AppName) {
            // Not empty yet empty once trimmed: the value is blanks only.
            if (!value->isEmpty() && trimmed.isEmpty())
                findings << QStringLiteral("%1 is blanks only, which no window title is: %2 to "
                                           "watch no window, or the whole title")
                                .arg(name, WriteInstead(key, QString()));
            else if (std::any_of(trimmed.cbegin(), trimmed.cend(),
                                 [](QChar c) { return c.category() == QChar::Other_Control; }))
                findings << QStringLiteral("%1 holds a tab or another control character, which "
                                           "no window title has: write the title as the window "
                                           "shows it (AutoGet in the window takes it)")
                                .arg(name);
        }
    }
}

} // namespace

ConfigCheckResult CheckConfigFile(const QString& path, const platform::FileSync& files) {
    QByteArray bytes;
    QString error;
    bool exists = true;
    // The read is capped at kMaxFileBytes; a missing file is not a read failure but comes back
    // through exists.
    if (!files.Read(path, ConfigFile::kMaxFileBytes, platform::FilePart::Whole, &bytes, &error,
                    &exists))
        return {path + QStringLiteral(": cannot be read: ") + error + u'\n', false,
                {QStringLiteral("cannot be read: ") + error}};
    // A missing file is never sound, and its one finding says why.
    if (!exists)
        return {path + QStringLiteral(": not found; start-up would write the defaults\n"), false,
                {QStringLiteral("not found; start-up would write the defaults")}};
    return CheckConfigBytes(path, bytes);
}

ConfigCheckResult CheckConfigBytes(const QString& path, const QByteArray& bytes) {
    bool usedFallback = false;
    // Decoded as start-up decodes it; usedFallback feeds the encoding name in the report.
    const QString text = ConfigText::Decode(bytes, &usedFallback);
    // ParseConfig sees the joined text while CheckLines sees the lines as written, so both views
    // are judged.
    const ConfigSettings settings = ParseConfig(ConfigText::JoinLines(text));

    QStringList findings;
    CheckLines(text, findings);
    CheckValues(settings, findings);
    QString report =
        path + QStringLiteral(" (") + EncodingName(bytes, usedFallback) + QStringLiteral(")\n");
    // Understood runs after the two passes, so its findings come last; removeDuplicates keeps the
    // first of any repeated finding.
    for (const SettingKey& key : kSettingKeys)
        report += Understood(key, settings.value(key.id), findings) + u'\n';
    findings.removeDuplicates();
    // Sound only when all three passes found nothing.
    if (findings.isEmpty()) {
        report += QStringLiteral("Sound: start-up would change or ignore nothing.\n");
        return {report, true, {}};
    }
    report += QStringLiteral("Not sound:\n");
    for (const QString& finding : findings)
        report += QStringLiteral("  ") + finding + u'\n';
    return {report, false, findings};
}
