#pragma once

#include "config/SettingsFile.h"
#include "config/SettingsRegistry.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <span>
#include <utility>
#include <vector>

// The command-line options of the settings that have one, made from their rows: a switch's
// option takes no value, a count's or a text's takes one. Each beats its file.
class SettingOptionSet {
public:
    explicit SettingOptionSet(std::span<const SettingRow> rows);

    void addTo(QCommandLineParser& parser) const;
    // The values given, by the row's place, as typed. False with the reason for a value that is
    // none of its row's.
    bool read(const QCommandLineParser& parser, SettingOptions* given, QString* error) const;

    // --help's words for the row's option.
    static QString Help(const SettingRow& row);

private:
    std::vector<std::pair<int, QCommandLineOption>> options_;
    std::span<const SettingRow> rows_;
};
