#pragma once

#include "app/Environment.h"
#include "platform/FileSync.h"

#include <QTextStream>

// --check-config: what the program makes of config.inf, for standard output. The exit code.
int CheckConfigCommand(const Environment& env, const platform::FileSync& files, QTextStream& out);
