#include "config/SettingsRegistry.h"

#include "config/ListenAddress.h"
#include "config/MinerRestartValues.h"
#include "config/SettingKeys.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

constexpr int ParseDecimal(const char* text) {
    int number = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        number = number * 10 + (*text - '0');
    return number;
}

// config.inf's rows take their key, kind, default and range from the file's own list of keys.
constexpr SettingRow ConfigRow(SettingId id, const char* valueName, const char* meaning,
                               const char* defaultNote, const char* shippedText = nullptr) {
    const SettingKey& key = Key(id);
    const ValueKind kind = key.kind == SettingKind::Text    ? ValueKind::Text
                           : key.kind == SettingKind::Check ? ValueKind::Switch
                                                            : ValueKind::Count;
    return {.key = key.name,
            .file = SettingFile::ConfigInf,
            .kind = kind,
            .defaultNumber = kind == ValueKind::Text ? 0 : ParseDecimal(key.defaultText),
            .defaultText = kind == ValueKind::Text ? key.defaultText : "",
            .min = key.min,
            .max = key.max,
            .valueName = valueName,
            .meaning = meaning,
            .defaultNote = defaultNote,
            .shippedText = shippedText};
}

QString DryRunEffect(const SettingValue& value) {
    return value.number ? QStringLiteral("DRY RUN: no reset goes out, the run log says what would "
                                         "have restarted the PC")
                        : QStringLiteral("resets go out");
}

QString BudgetEffect(const SettingValue& value) {
    return value.number ? QStringLiteral("at most %1 restarts by checks or the schedule within 24 "
                                         "hours, further ones held back")
                              .arg(value.number)
                        : QStringLiteral("no limit on restarts");
}

QString GracefulEffect(const SettingValue& value) {
    return value.number ? QStringLiteral("systemd-logind is asked to reboot first, the reset "
                                         "follows %1 s later if the PC still runs")
                              .arg(value.number)
                        : QStringLiteral("the reset goes out at once");
}

QString AutostartEffect(const SettingValue& value) {
    return value.number ? QStringLiteral("no autostart entry")
                        : QStringLiteral("autostart entry kept");
}

QString NoReportEffect(const SettingValue& value) {
    return value.number ? QStringLiteral("no usage report, whatever Report says")
                        : QStringLiteral("usage report as Report and the program decide");
}

QString ReportEffect(const SettingValue& value) {
    return value.number ? QStringLiteral("the service sends the usage report (unless NoReport)")
                        : QStringLiteral("the service sends nothing; the window still does "
                                         "(unless NoReport)");
}

QString LanguageEffect(const SettingValue& value) {
    switch (value.number) {
    case 0:
        return QStringLiteral("English");
    case 1:
        return QStringLiteral("Chinese");
    }
    return QStringLiteral("the window Chinese, the service the system locale's");
}

QString MinerUrlEffect(const SettingValue& value) {
    return value.text.isEmpty() ? QStringLiteral("the miner's hashrate is not watched")
                                : QStringLiteral("the miner's answer is fetched every 60 s");
}

QString MinerMinimumEffect(const SettingValue& value) {
    return value.text.isEmpty() ? QStringLiteral("any hashrate above 0 passes")
                                : QStringLiteral("a hashrate below %1 fails").arg(value.text);
}

QString MinerFailuresEffect(const SettingValue& value) {
    return QStringLiteral("%1 failures in a row restart the PC").arg(value.number);
}

QString ProcessNameEffect(const SettingValue& value) {
    return value.text.isEmpty()
               ? QStringLiteral("not watched")
               : QStringLiteral("a process named ") + value.text + QStringLiteral(" must run");
}

QString PidFileEffect(const SettingValue& value) {
    return value.text.isEmpty() ? QStringLiteral("not watched")
                                : QStringLiteral("the process whose number ") + value.text +
                                      QStringLiteral(" holds must run");
}

QString CardOffBusEffect(const SettingValue& value) {
    return value.number
               ? QStringLiteral("a video card fallen off the bus counts as lost")
               : QStringLiteral("a video card counts while it is listed, even off the bus");
}

QString MinerRestartUnitEffect(const SettingValue& value) {
    return value.text.isEmpty()
               ? QStringLiteral("no miner restart by systemd")
               : QStringLiteral("systemd restarts ") + value.text +
                     QStringLiteral(" before a process or hashrate failure restarts the PC");
}

QString MinerRestartCommandEffect(const SettingValue& value) {
    return value.text.isEmpty()
               ? QStringLiteral("no miner restart by a command")
               : QStringLiteral("the command runs (no shell, 30 s at most) before a process or "
                                "hashrate failure restarts the PC");
}

QString MinerRestartGraceEffect(const SettingValue& value) {
    return QStringLiteral("after a miner restart the process and hashrate checks count again "
                          "%1 s later")
        .arg(value.number);
}

QString MetricsFileEffect(const SettingValue& value) {
    return value.text.isEmpty()
               ? QStringLiteral("no metrics file")
               : QStringLiteral("the metrics written to %1 every 15 s and on every change")
                     .arg(value.text);
}

QString MetricsListenEffect(const SettingValue& value) {
    return value.text.isEmpty()
               ? QStringLiteral("no metrics port")
               : QStringLiteral("the metrics served at http://%1/metrics").arg(value.text);
}

bool AcceptsListenAddress(const QString& text) {
    return ParseListenAddress(text).has_value();
}

// clang-format off
const std::array<SettingRow, kSettingCount + kExtraSettingCount> kRows{{
    ConfigRow(SettingId::Timeout, "S",
              "seconds without a feed after which the board resets the PC", nullptr),
    // The service's file arms no restart by itself: installing the package on a farm must not.
    ConfigRow(SettingId::TimedRestartDays, "N",
              "days of supervision until the scheduled restart; 0 = off",
              "the service's file as shipped: 0", "0"),
    ConfigRow(SettingId::HttpName, "HOST",
              "the host name that must resolve", "not watched"),
    ConfigRow(SettingId::AppName, "TITLE",
              "the whole title of the window that must answer", "not watched"),
    ConfigRow(SettingId::VideoCardMonitor, nullptr,
              "the number of video cards must not fall", nullptr),
    ConfigRow(SettingId::Minimize, nullptr, "the window starts minimised", nullptr),

    {.key = "DryRun", .kind = ValueKind::Switch, .option = "dry-run",
     .meaning = "everything runs, but no reset goes out: the run log says what would have "
                "restarted the PC",
     .effect = DryRunEffect,
     // Real resets only when the file says so.
     .unreadableMeans = "DRY RUN: no reset goes out", .unreadableNumber = 1},
    {.key = "MaxRestartsPerDay", .kind = ValueKind::Count, .max = 1000,
     .option = "max-restarts-per-day", .valueName = "N",
     .meaning = "restarts asked by checks or the schedule allowed within 24 hours",
     .defaultNote = "no limit", .effect = BudgetEffect},
    {.key = "GracefulRebootSeconds", .kind = ValueKind::Count, .max = 3600,
     .option = "graceful-reboot-seconds", .valueName = "S",
     .meaning = "on a failed check or the schedule, ask systemd-logind to reboot first and reset "
                "only if the PC still runs this many seconds later",
     .defaultNote = "off", .effect = GracefulEffect},
    {.key = "NoAutostart", .kind = ValueKind::Switch, .option = "no-autostart",
     .meaning = "no autostart entry is written",
     .optionHelp = "Write no autostart entry (the service never writes one).",
     .effect = AutostartEffect},
    {.key = "NoReport", .kind = ValueKind::Switch, .option = "no-report",
     .meaning = "no usage report is sent and no vendor page fetched, by either program, "
                "whatever Report says",
     .optionHelp = "Send no usage report and show no vendor page (also BRINDLECOVE_VENDOR_HOST "
                   "set to nothing).",
     .effect = NoReportEffect},
    {.key = "Report", .kind = ValueKind::Switch, .option = "report",
     .meaning = "the service sends the usage report and fetches the vendor page; the window "
                "always does unless NoReport is true",
     .defaultNote = "the service sends nothing",
     .optionHelp = "The service sends the usage report and fetches the vendor page (Report in "
                   "brindlecove.ini; NoReport beats it).",
     .effect = ReportEffect},
    {.key = "Language", .kind = ValueKind::Choice, .defaultNumber = -1, .choices = "en|zh",
     .option = "language", .valueName = "en|zh",
     .meaning = "the language of the window and the log: en English, zh Chinese",
     .defaultNote = "the window zh; the service zh when LC_ALL, LC_MESSAGES or LANG starts with "
                    "zh, else en",
     .effect = LanguageEffect},
    {.key = "MinerUrl", .kind = ValueKind::Text, .max = 2048, .option = "miner-url",
     .valueName = "URL",
     .meaning = "the http address where the miner serves its figures as JSON; fetched every 60 s "
                "(10 s limit, 1 MB at most unpacked, no redirect to another host or port)",
     .defaultNote = "not watched", .effect = MinerUrlEffect},
    {.key = "MinerValue", .kind = ValueKind::Text, .max = 512, .option = "miner-value",
     .valueName = "POINTER",
     .meaning = "the JSON pointer to the hashrate in the miner's answer, as /hashrate or "
                "/gpus/0/hashrate",
     .defaultNote = "the whole answer"},
    {.key = "MinerMinimum", .kind = ValueKind::Text, .max = 32, .option = "miner-minimum",
     .valueName = "NUMBER",
     .meaning = "the least hashrate that passes, in the miner's own unit",
     .defaultNote = "any hashrate above 0", .effect = MinerMinimumEffect},
    {.key = "MinerFailures", .kind = ValueKind::Count, .defaultNumber = 3, .min = 1, .max = 100,
     .option = "miner-failures", .valueName = "N",
     .meaning = "failed hashrate fetches in a row that restart the PC",
     .effect = MinerFailuresEffect},
    {.key = "MinerToken", .kind = ValueKind::Text, .option = "miner-token", .valueName = "TOKEN",
     .meaning = "sent to the miner as Authorization: Bearer TOKEN; never logged or shown (the "
                "file keeps it out of the process list, the option does not)",
     .defaultNote = "none", .secret = true},
    {.key = "ProcessName", .kind = ValueKind::Text, .max = 255, .option = "process-name",
     .valueName = "NAME",
     .meaning = "at second 55 of every minute a process of this name (its comm, or the base name "
                "of its command's first word) must run, neither stopped nor a zombie; a failure "
                "restarts the PC as the window check's does",
     .defaultNote = "not watched", .effect = ProcessNameEffect},
    {.key = "PidFile", .kind = ValueKind::Text, .max = 4096, .option = "pid-file",
     .valueName = "PATH",
     .meaning = "the same for the process whose number this file holds; ProcessName is checked "
                "too when both are set",
     .defaultNote = "not watched", .effect = PidFileEffect},
    {.key = "CardOffBusIsLost", .kind = ValueKind::Switch, .defaultNumber = 1,
     .option = "card-off-bus-is-lost", .valueName = "true|false",
     .meaning = "with the video card check on, a card still listed whose configuration space "
                "reads all ones (it fell off the bus) counts as lost",
     .effect = CardOffBusEffect},
    {.key = "MinerRestartUnit", .kind = ValueKind::Text, .max = 255,
     .option = "miner-restart-unit", .valueName = "NAME.service",
     .meaning = "when the process or the hashrate check reaches its count, ask systemd over D-Bus "
                "to restart this unit first; the PC restarts only when the check reaches its "
                "count again after MinerRestartGraceSeconds (a polkit rule must let the user "
                "restart it)",
     .defaultNote = "off", .effect = MinerRestartUnitEffect, .accepts = IsPlainServiceName,
     .expected = "a plain systemd unit name ending in .service, as xmrig.service (letters, digits, "
                 "- _ . : and @; no path, no blanks)"},
    {.key = "MinerRestartCommand", .kind = ValueKind::Text, .max = 4096,
     .option = "miner-restart-command", .valueName = "ARGV",
     .meaning = "the same by running this command, when MinerRestartUnit is not set: no shell, its "
                "words split at blanks and double quotes group them (in brindlecove.ini a value "
                "with quotes of its own is written whole in double quotes, its own escaped by a "
                "backslash); 30 s at most, then killed; its first line of output is logged",
     .defaultNote = "off", .effect = MinerRestartCommandEffect, .accepts = IsMinerCommand,
     .expected = "a command whose words split: at least one word, every double quote closed",
     .yieldsTo = "MinerRestartUnit"},
    {.key = "MinerRestartGraceSeconds", .kind = ValueKind::Count, .defaultNumber = 120,
     .max = 3600, .option = "miner-restart-grace-seconds", .valueName = "S",
     .meaning = "after a miner restart, the seconds the process and hashrate checks wait before "
                "they count failures again",
     .effect = MinerRestartGraceEffect},
    {.key = "MetricsFile", .kind = ValueKind::Text, .max = 4096, .option = "metrics-file",
     .valueName = "PATH",
     .meaning = "write the metrics in the Prometheus text format to this file (an absolute path) "
                "every 15 s and on every change, a new file renamed over the old, for "
                "node_exporter's textfile collector (a name ending in .prom in its "
                "--collector.textfile.directory)",
     .defaultNote = "no file", .effect = MetricsFileEffect,
     .accepts = IsMetricsFilePath, .expected = "an absolute path to a file"},
    {.key = "MetricsListen", .kind = ValueKind::Text, .max = 64, .option = "metrics-listen",
     .valueName = "ADDR:PORT",
     .meaning = "serve the metrics in the Prometheus text format at http://ADDR:PORT/metrics "
                "(GET or HEAD), to at most 16 connections at once, a connection that has not "
                "sent its request within 2 s closed first; ADDR is an IPv4 address or an IPv6 "
                "one in brackets ([::1]), not a host name, PORT from 1 to 65535",
     .defaultNote = "no port opened", .effect = MetricsListenEffect,
     .accepts = AcceptsListenAddress,
     .expected = "an address and a port, as 127.0.0.1:9417 or [::1]:9417"},
}};
// clang-format on

// The spellings of a switch, any case.
constexpr std::array<std::pair<const char*, int>, 8> kSwitchWords{{
    {"true", 1},
    {"yes", 1},
    {"on", 1},
    {"1", 1},
    {"false", 0},
    {"no", 0},
    {"off", 0},
    {"0", 0},
}};

QStringList ChoiceWords(const SettingRow& row) {
    return QString::fromLatin1(row.choices ? row.choices : "").split(u'|');
}

bool OnOneLine(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

std::span<const SettingRow> SettingRows() {
    return kRows;
}

std::span<const SettingRow> RowsOf(SettingFile file) {
    const std::span<const SettingRow> rows = kRows;
    return file == SettingFile::ConfigInf ? rows.first(kSettingCount) : rows.subspan(kSettingCount);
}

const SettingRow& ExtraKey(ExtraSettingId id) {
    return kRows[kSettingCount + static_cast<std::size_t>(id)];
}

SettingValue DefaultValue(const SettingRow& row) {
    if (row.kind == ValueKind::Text)
        return QString::fromUtf8(row.defaultText);
    return row.defaultNumber;
}

std::optional<SettingValue> ParseSettingValue(const SettingRow& row, const QString& text) {
    const QString value = text.trimmed();
    switch (row.kind) {
    case ValueKind::Switch:
        for (const auto& [word, on] : kSwitchWords)
            if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return on;
        return std::nullopt;
    case ValueKind::Count: {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok || number < row.min || number > row.max)
            return std::nullopt;
        return number;
    }
    case ValueKind::Text:
        if ((row.max > 0 && value.size() > row.max) || !OnOneLine(value))
            return std::nullopt;
        if (row.accepts && !value.isEmpty() && !row.accepts(value))
            return std::nullopt;
        return value;
    case ValueKind::Choice: {
        if (value.isEmpty())
            return -1;
        const QStringList words = ChoiceWords(row);
        for (qsizetype at = 0; at < words.size(); ++at)
            if (value.compare(words[at], Qt::CaseInsensitive) == 0)
                return static_cast<int>(at);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

QString SettingValueText(const SettingRow& row, const SettingValue& value) {
    switch (row.kind) {
    case ValueKind::Switch:
        // config.inf writes its check boxes as 0 and 1.
        if (row.file == SettingFile::ConfigInf)
            return QString::number(value.number);
        return value.number ? QStringLiteral("true") : QStringLiteral("false");
    case ValueKind::Count:
        return QString::number(value.number);
    case ValueKind::Text:
        return value.text;
    case ValueKind::Choice:
        return ChoiceWords(row).value(value.number);
    }
    return {};
}

QString ExpectedValue(const SettingRow& row) {
    switch (row.kind) {
    case ValueKind::Switch:
        return QStringLiteral("true/false, yes/no, on/off or 1/0");
    case ValueKind::Count:
        return QStringLiteral("a whole number from %1 to %2").arg(row.min).arg(row.max);
    case ValueKind::Text:
        if (row.expected)
            return QString::fromUtf8(row.expected) + QStringLiteral(" (or nothing)");
        return row.max > 0
                   ? QStringLiteral("a text on one line of at most %1 characters").arg(row.max)
                   : QStringLiteral("a text on one line");
    case ValueKind::Choice: {
        QStringList words = ChoiceWords(row);
        const QString last = words.takeLast();
        return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last +
               QStringLiteral(" (or nothing)");
    }
    }
    return {};
}

QString DefaultShown(const SettingRow& row) {
    const SettingValue value = DefaultValue(row);
    const bool empty = row.kind == ValueKind::Text     ? value.text.isEmpty()
                       : row.kind == ValueKind::Choice ? value.number < 0
                                                       : false;
    return empty ? QStringLiteral("empty") : SettingValueText(row, value);
}

QString OptionShown(const SettingRow& row) {
    if (!row.option)
        return {};
    QString shown = QStringLiteral("--") + QString::fromLatin1(row.option);
    if (row.valueName)
        shown += u' ' + QString::fromLatin1(row.valueName);
    return shown;
}
