#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// Texts of the run-time labels. Pure functions of the language flag and the counters.
namespace RunTimeDisplay {

// Caption of Label_last_boot: "最后开机时间：" / "Date of Last Boot: " and the local start time.
QString LastBootText(std::uint8_t language, const QDateTime& startTime);

// Caption of Label_Totalruntime: the running time in whole hours, minutes and seconds, and when
// timedRestartDays > 0 a second line (after CR LF) with the configured days and the time left.
QString RunningTimeText(std::uint8_t language, std::int32_t runSeconds,
                        std::int32_t timedRestartDays);

} // namespace RunTimeDisplay
