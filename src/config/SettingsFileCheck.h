#pragma once

#include "config/SettingsRegistry.h"
#include "platform/FileSync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>

// Which of the program's two settings files a file is: by its name when the name says it
// (config.inf, *.inf, brindlecove.ini, *.ini), else by the keys it holds, commented out or not
// (a validating tool hands over a copy under a name of its own).
enum class SettingsFileKind { ConfigInf, BrindlecoveIni, Unknown };

SettingsFileKind KindOfSettingsFile(const QString& path, const QByteArray& bytes,
                                    std::span<const SettingRow> iniRows);

struct SettingsFileCheck {
    QString report; // what the file is taken for, how it is understood, then every finding
    bool sound = false;
    QStringList findings; // the findings alone, or why the file was not checked
};

// Checks one file at any path as its kind, with nothing beside it and no option on top. A file
// that is missing or whose kind cannot be told is not sound. Writes nothing.
SettingsFileCheck CheckSettingsFile(const QString& path, std::span<const SettingRow> iniRows,
                                    const platform::FileSync& files);
