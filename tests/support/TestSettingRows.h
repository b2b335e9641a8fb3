#pragma once

#include "config/SettingsRegistry.h"

#include <array>
#include <ostream>

inline void PrintTo(const SettingValue& value, std::ostream* os) {
    *os << value.number << " \"" << value.text.toStdString() << '"';
}

// A table beside the program's own, with a text setting of the kind a process check would take:
// what a new row of each kind gets from the registry alone.
inline QString ProcessNameEffect(const SettingValue& value) {
    return value.text.isEmpty() ? QStringLiteral("no process watched")
                                : QStringLiteral("\"%1\" must run").arg(value.text);
}

enum TestRow { kWatch, kRetries, kProcessName };

// clang-format off
inline const std::array<SettingRow, 3> kTestSettingRows{{
    {"Watch", SettingFile::BrindlecoveIni, ValueKind::Switch, 1, "", 0, 1, "watch", nullptr,
     "the process is watched", nullptr, nullptr, nullptr, nullptr, 0},
    {"Retries", SettingFile::BrindlecoveIni, ValueKind::Count, 3, "", 1, 9, "retries", "N",
     "failed looks in a row before the restart", nullptr, nullptr, nullptr, nullptr, 0},
    {"ProcessName", SettingFile::BrindlecoveIni, ValueKind::Text, 0, "", 0, 15, "process-name",
     "NAME", "the process that must run", "not watched", nullptr, ProcessNameEffect, nullptr, 0},
}};
// clang-format on
