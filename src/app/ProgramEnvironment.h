#pragma once

#include "app/CommandLine.h"
#include "app/Environment.h"

#include <functional>

// Reads one environment variable; main passes EnvironmentVariable, tests a table. A null text
// means the variable is not set, an empty one that it is set to nothing.
using VariableLookup = std::function<QString(const char* name)>;

// What main knows of the running program.
struct ProgramFacts {
    QString folder;         // the executable's folder
    QString executablePath; // the executable
    QString computerName;   // the host name
    // The folder the installed service reads its settings from (its unit's --config); empty:
    // none. The service's --check-config without a file checks it when it holds them.
    QString serviceSettingsFolder = {};
};

// The installed service's settings folder and user, as its unit names them.
inline constexpr const char* kServiceSettingsFolder = "/etc/brindlecove";
inline constexpr const char* kServiceUser = "brindlecove";

// The environment of a run: each option beats its environment variable, and the files go where
// ChooseFileLocations puts them. Creates the XDG folders when it chooses them, except for
// --check-config, which writes nothing. The service's --check-config with neither a file, a home
// nor --config checks the installed service's folder when it holds config.inf or
// brindlecove.ini: what an administrator who runs it means.
// The process's own variable, null when it is not set.
QString EnvironmentVariable(const char* name);

// The language of the system locale as the service follows it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; zh... is Chinese (1), anything else English (0).
std::uint8_t LocaleLanguage(const VariableLookup& variable);

Environment MakeEnvironment(Face face, const CommandLine& commandLine,
                            const VariableLookup& variable, const ProgramFacts& program);
