#pragma once

#include "app/Environment.h"
#include "platform/FileSync.h"

#include <QTextStream>

// --history: the reset history beside RunLog.txt as a table on `out`, or why it cannot be read
// on `err`. The exit code.
int HistoryCommand(const Environment& env, const platform::FileSync& files, QTextStream& out,
                   QTextStream& err);
