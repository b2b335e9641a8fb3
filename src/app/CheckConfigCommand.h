#pragma once

#include "app/Environment.h"
#include "config/SettingsFile.h"
#include "config/SettingsRegistry.h"
#include "platform/FileSync.h"

#include <QStringList>
#include <QTextStream>

#include <span>

// --check-config: what the program makes of config.inf and brindlecove.ini, for standard output.
// The exit code.
int CheckConfigCommand(const Environment& env, const platform::FileSync& files, QTextStream& out);

// The same for the given rows of brindlecove.ini and their options by the row's place.
int CheckConfigCommand(const QString& configPath, std::span<const SettingRow> iniRows,
                       const SettingOptions& options, const platform::FileSync& files,
                       QTextStream& out);

// --check-config FILE...: each file at any path as the kind it is (see CheckSettingsFile), for a
// validating tool as much as for a person. 0 when every file is sound, else 1.
int CheckConfigFiles(const QStringList& paths, std::span<const SettingRow> iniRows,
                     const platform::FileSync& files, QTextStream& out);
