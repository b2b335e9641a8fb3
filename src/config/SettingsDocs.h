#pragma once

#include "config/SettingsRegistry.h"

#include <QString>

#include <span>

// The settings as README.md and the man pages show them, made from the registry's rows so that
// the documentation says what the program reads. Each block sits between its two marker lines.

// A Markdown table: key, option, default, meaning.
QString ReadmeSettingsTable(std::span<const SettingRow> rows);
// The entries of a man page's SETTINGS section in scdoc: one indented paragraph per key.
QString ManSettingsEntries(std::span<const SettingRow> rows);

// The marker lines around a block in README.md (HTML comments) and in a man page's source
// (scdoc comments).
QString ReadmeBlockBegin(SettingFile file);
QString ReadmeBlockEnd(SettingFile file);
QString ManBlockBegin();
QString ManBlockEnd();

// The text between the marker lines (the lines after `begin` up to `end`); null without them.
QString BlockBetween(const QString& text, const QString& begin, const QString& end);

const char* SettingFileName(SettingFile file);
