#pragma once

#include "app/Environment.h"
#include "config/SettingsFile.h"
#include "config/SettingsRegistry.h"
#include "platform/FileSync.h"
#include "platform/UserAccess.h"

#include <QStringList>
#include <QTextStream>

#include <span>

// The installed service, whose files --check-config also judges as the service's own user reads
// them: run as root, the check reads what that user may not (a brindlecove.ini made root-only
// to hide the miner's token is a dry run to the service).
struct ServiceReader {
    QString user;   // the unit's User=
    QString folder; // the unit's --config: only files there are judged so
    const platform::UserAccess* access = nullptr;
};

// --check-config: what the program makes of config.inf and brindlecove.ini, for standard output;
// each finding also to `err` (a validating tool shows standard error), after the file's path.
// The exit code.
int CheckConfigCommand(const Environment& env, const platform::FileSync& files, QTextStream& out,
                       QTextStream& err, const ServiceReader& service = {});

// The same for the given rows of brindlecove.ini and their options by the row's place.
int CheckConfigCommand(const QString& configPath, std::span<const SettingRow> iniRows,
                       const SettingOptions& options, const platform::FileSync& files,
                       QTextStream& out, QTextStream& err, const ServiceReader& service = {});

// --check-config FILE...: each file at any path as the kind it is (see CheckSettingsFile), for a
// validating tool as much as for a person. 0 when every file is sound, else 1.
int CheckConfigFiles(const QStringList& paths, std::span<const SettingRow> iniRows,
                     const platform::FileSync& files, QTextStream& out, QTextStream& err,
                     const ServiceReader& service = {});
