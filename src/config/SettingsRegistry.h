#pragma once

#include <QString>

#include <optional>
#include <span>
#include <utility>

// Every setting of the program in one table: config.inf's six keys and brindlecove.ini's. The
// readers, the command line, --check-config, --help and the documentation all go through it.

// config.inf keeps its six keys and its bytes; whatever else there is lives in brindlecove.ini.
enum class SettingFile { ConfigInf, BrindlecoveIni };

// A switch (true/false, yes/no, on/off, 1/0), a whole number within a range, a line of text, or
// one of a few words (a choice), each word standing for its place (0, 1...).
enum class ValueKind { Switch, Count, Text, Choice };

// One setting's value: the number of a switch (0, 1) or a count, the text of a text.
struct SettingValue {
    SettingValue() = default;
    SettingValue(int value) : number(value) {}
    SettingValue(QString value) : text(std::move(value)) {}

    int number = 0;
    QString text;
    bool operator==(const SettingValue&) const = default;
};

struct SettingRow {
    const char* key = nullptr;
    SettingFile file = SettingFile::BrindlecoveIni;
    ValueKind kind = ValueKind::Switch;
    int defaultNumber = 0;        // a switch's or a count's
    const char* defaultText = ""; // a text's
    // A choice's words, separated by "|", any case; its default -1 means none is chosen, which
    // an empty value also means.
    const char* choices = nullptr;
    // A count's range; a text's longest length in characters (0: any). A switch needs none.
    int min = 0;
    int max = 0;
    // The command-line option without "--", which beats the file; nullptr: none.
    const char* option = nullptr;
    // What the option of a count or a text takes, in --help and the documentation. A switch
    // with one takes its value too (a switch on by default is turned off so); without, the
    // option alone turns it on.
    const char* valueName = nullptr;
    // What the setting does, in lower case, for --help, the man pages and README.
    const char* meaning = "";
    // What the default means, where it is more than its value ("no limit"); nullptr: nothing.
    const char* defaultNote = nullptr;
    // The value of the file the service's package ships in /etc where it is not the default (a
    // rig must not be armed by installing the package); nullptr: the default.
    const char* shippedText = nullptr;
    // --help's own words for an option that does more than set the value; nullptr: the meaning.
    const char* optionHelp = nullptr;
    // What a value does, as --check-config says it; nullptr: the value alone.
    QString (*effect)(const SettingValue& value) = nullptr;
    // At start-up, a value that cannot be read means this value, on the safe side, and these
    // words say so; nullptr: the default applies.
    const char* unreadableMeans = nullptr;
    int unreadableNumber = 0;
    // A secret is never shown: --check-config and the log say only whether it is set.
    bool secret = false;
    // A text the kind reads but the setting cannot use is no value either: false for it, and
    // `expected` says what it has to be in its place of the kind's words.
    bool (*accepts)(const QString& text) = nullptr;
    const char* expected = nullptr;
    // The key of a text row that, set as well, is used in this one's place: both set is a
    // problem that says which one is used.
    const char* yieldsTo = nullptr;
};

// The brindlecove.ini rows in the table's order.
enum class ExtraSettingId {
    DryRun,
    MaxRestartsPerDay,
    GracefulRebootSeconds,
    NoAutostart,
    NoReport,
    Report,
    Language,
    MinerUrl,
    MinerValue,
    MinerMinimum,
    MinerFailures,
    MinerToken,
    ProcessName,
    PidFile,
    CardOffBusIsLost,
    MinerRestartUnit,
    MinerRestartCommand,
    MinerRestartGraceSeconds,
    MetricsFile,
    MetricsListen
};
inline constexpr int kExtraSettingCount = 20;
inline constexpr const char* kExtraSettingsFileName = "brindlecove.ini";

// The whole table: config.inf's keys in the order of the file's lines, then brindlecove.ini's.
std::span<const SettingRow> SettingRows();
// The rows of one file.
std::span<const SettingRow> RowsOf(SettingFile file);
const SettingRow& ExtraKey(ExtraSettingId id);

SettingValue DefaultValue(const SettingRow& row);

// One value as the file or the command line writes it: a switch in any case, a count within its
// range, a text on one line within its length. Nothing when it is none of these.
std::optional<SettingValue> ParseSettingValue(const SettingRow& row, const QString& text);

// The value as the file would hold it: true/false, a number, the text.
QString SettingValueText(const SettingRow& row, const SettingValue& value);

// What a value of the row has to be, in plain words: "a whole number from 0 to 1000".
QString ExpectedValue(const SettingRow& row);

// The default as the documentation shows it: its text, "empty" for an empty text.
QString DefaultShown(const SettingRow& row);

// The option as typed, with what it takes: "--max-restarts-per-day N"; empty for none.
QString OptionShown(const SettingRow& row);
