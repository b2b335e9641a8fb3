#pragma once

#include "config/SettingsFile.h"
#include "config/SettingsRegistry.h"

#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// brindlecove.ini's values as the program uses them: the registry's rows of that file, read
// beside config.inf so that config.inf's bytes stay as they are; each one is also a
// command-line option that beats the file.
struct ExtraSettings {
    bool dryRun = false;
    int maxRestartsPerDay = 0;
    int gracefulRebootSeconds = 0;
    bool noAutostart = false;
    bool noReport = false;
    // The service's usage report and vendor page; NoReport beats it. The window ignores it.
    bool report = false;
    // 0 English, 1 Chinese, -1 not chosen (see ChooseLanguage).
    int language = -1;
    // The miner's hashrate check; no URL: off.
    QString minerUrl = {};
    QString minerValue = {};
    QString minerMinimum = {};
    int minerFailures = 3;
    QString minerToken = {};
    // The miner's process, by name or by the file that holds its number; empty: not watched.
    QString processName = {};
    QString pidFile = {};
    // A video card still listed but off the bus (configuration space all ones) is lost.
    bool cardOffBusIsLost = true;
    // The miner restarted before the PC: by its systemd unit, else by a command; empty: off.
    QString minerRestartUnit = {};
    QString minerRestartCommand = {};
    int minerRestartGraceSeconds = 120;
    // The metrics, as a file and on a port; empty: off.
    QString metricsFile = {};
    QString metricsListen = {};

    // A text setting's value is its `text`, the others' their `number`.
    SettingValue value(ExtraSettingId id) const;
    void setValue(ExtraSettingId id, const SettingValue& value);
    bool operator==(const ExtraSettings&) const = default;

    // In the order of the registry's brindlecove.ini rows.
    static ExtraSettings FromValues(const std::vector<SettingValue>& values);
    std::vector<SettingValue> values() const;
};

using ExtraSettingSource = SettingSource;

struct ExtraSettingsLoad {
    ExtraSettings settings;
    std::array<ExtraSettingSource, kExtraSettingCount> source{};
    // What was not taken as written, in plain words, one per finding.
    QStringList problems;

    static ExtraSettingsLoad From(const SettingsLoad& load);
    SettingsLoad rows() const;
};

// Whether a run sends the usage report and fetches the vendor page, by the settings alone:
// never with NoReport; the service only with Report; the window unless NoReport.
bool SendsUsageReport(bool service, const ExtraSettings& settings);

// The language of a run: Language (the file's, or --language on top) when it chooses one, else
// the program's own default (the window Chinese, the service the locale's).
std::uint8_t ChosenLanguage(const ExtraSettings& settings, std::uint8_t programDefault);

// brindlecove.ini in the folder of config.inf.
QString ExtraSettingsPath(const QString& configPath);

// One value of a switch or a count as the file or the command line writes it (see
// ParseSettingValue). Nothing when it is neither.
std::optional<int> ParseExtraValue(const SettingRow& key, const QString& text);

// Reads brindlecove.ini (see LoadSettingsFile): a DryRun that cannot be read (or set twice to two
// values), or a file that cannot be read at all, is a dry run, at start-up and on a reload; on a
// reload each other setting it cannot read keeps its `running` value.
ExtraSettingsLoad LoadExtraSettings(const QString& path, const ExtraSettings* running = nullptr);

// Command-line values by key, as typed; a switch given without a value is "true".
using ExtraOverrides = QMap<ExtraSettingId, QString>;

// The same by the row's place among brindlecove.ini's rows.
SettingOptions ByRow(const ExtraOverrides& options);

// The file's values with the command line's on top: an option beats the file.
ExtraSettingsLoad MergeExtraSettings(ExtraSettingsLoad fromFile, const ExtraOverrides& options);

// What the program runs with: brindlecove.ini beside config.inf with the options on top. A reload
// passes the running settings: what the file cannot give keeps its running value.
ExtraSettingsLoad ReadExtraSettings(const QString& configPath, const ExtraOverrides& options,
                                    const ExtraSettings* running = nullptr);

// One line per setting, with where its value came from and what it does, then the problems:
// the part of --check-config about brindlecove.ini.
QString ExtraSettingsReport(const QString& path, const ExtraSettingsLoad& load);
