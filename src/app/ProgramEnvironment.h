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
};

// The environment of a run: each option beats its environment variable, and the files go where
// ChooseFileLocations puts them. Creates the XDG folders when it chooses them.
// The process's own variable, null when it is not set.
QString EnvironmentVariable(const char* name);

Environment MakeEnvironment(Face face, const CommandLine& commandLine,
                            const VariableLookup& variable, const ProgramFacts& program);
