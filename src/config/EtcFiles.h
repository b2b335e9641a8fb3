#pragma once

#include "config/SettingsRegistry.h"

#include <QString>

#include <span>

// The settings files the service's package ships in /etc/brindlecove, made from the registry's
// rows so that they say what the program reads, and the blocks of the files' man page.

// config.inf with every key at its default, or at the value the service ships where the row
// has one (no scheduled restart). The file has no comment lines (start-up reads
// "key=value;" out of the lines run together, and --check-config calls any other line "not a
// setting"): each key's comment follows its ";", as in the file the window writes. CRLF line
// ends, as the window writes them.
QString ShippedConfigInf(std::span<const SettingRow> rows);

// brindlecove.ini with every key commented out at its default (";Key=value"), each after the
// lines that say what it does, its range and its option; the defaults of a later version then
// apply without a question about the changed file.
QString ShippedSettingsIni(std::span<const SettingRow> rows);

// The marker lines around a file's entries in the settings man page's source (scdoc comments).
QString ManFileBlockBegin(SettingFile file);
QString ManFileBlockEnd(SettingFile file);
