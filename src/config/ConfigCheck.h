#pragma once

#include "platform/FileSync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the program makes of a config.inf, for a person at a terminal (the --check-config option).
struct ConfigCheckResult {
    // The six settings as understood, then every finding, one per line.
    QString report;
    // True when start-up would change or ignore nothing in the file.
    bool sound = false;
    // The findings alone, one per line of the report's end (or why the file was not read).
    QStringList findings;
};

// Reads the file and judges it by the rules start-up uses, and its values as an administrator
// means them (blanks around a value, a host name that cannot be one, a title no window has).
// Writes nothing.
ConfigCheckResult CheckConfigFile(const QString& path, const platform::FileSync& files);
// The same for the bytes of a file already read from path.
ConfigCheckResult CheckConfigBytes(const QString& path, const QByteArray& bytes);
