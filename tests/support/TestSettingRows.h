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
    {.key = "Watch", .kind = ValueKind::Switch, .defaultNumber = 1, .option = "watch",
     .meaning = "the process is watched"},
    {.key = "Retries", .kind = ValueKind::Count, .defaultNumber = 3, .min = 1, .max = 9,
     .option = "retries", .valueName = "N", .meaning = "failed looks in a row before the restart"},
    {.key = "ProcessName", .kind = ValueKind::Text, .max = 15, .option = "process-name",
     .valueName = "NAME", .meaning = "the process that must run", .defaultNote = "not watched",
     .effect = ProcessNameEffect},
}};
// clang-format on
