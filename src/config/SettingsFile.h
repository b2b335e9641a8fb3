#pragma once

#include "config/SettingsRegistry.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

// Unreadable: the file names the setting (or cannot be read at all) but its value is no value.
enum class SettingSource { Default, File, CommandLine, Unreadable };

// The settings of one INI file, one value and one source per row of the rows read.
struct SettingsLoad {
    std::vector<SettingValue> values; // empty: every row's default
    std::vector<SettingSource> source;
    // What was not taken as written, in plain words, one per finding.
    QStringList problems;
};

// Command-line values by the row's place among the rows, as typed; a switch given without a
// value is "true".
using SettingOptions = QMap<int, QString>;

// The rows' defaults, each from nowhere.
SettingsLoad DefaultSettings(std::span<const SettingRow> rows);

// Reads an INI file of the rows (brindlecove.ini). A missing file gives the defaults without a
// word; unknown keys are reported and ignored; a key set on several lines is reported once (the
// last line counts). What cannot be read is reported: a row whose unreadable value means the
// safe side takes it (DryRun: a dry run), at start-up and on a reload alike, also when the file
// cannot be read at all or sets it twice to two values; the rest take their defaults at start-up
// (`running` null) and keep their `running` values on a reload.
SettingsLoad LoadSettingsFile(const QString& path, std::span<const SettingRow> rows,
                              const std::vector<SettingValue>* running = nullptr);

// The file's values with the command line's on top: an option beats the file.
SettingsLoad MergeSettingOptions(SettingsLoad fromFile, std::span<const SettingRow> rows,
                                 const SettingOptions& options);

// One line per setting, with where its value came from and what it does, then the problems:
// the part of --check-config about the file.
QString SettingsReport(const QString& path, std::span<const SettingRow> rows,
                       const SettingsLoad& load);
