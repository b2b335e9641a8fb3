#pragma once

#include "core/Events.h"

#include <QByteArray>
#include <QString>

// How a run log line reaches journald through standard error: the sd-daemon priority prefix,
// the line in UTF-8, a newline.
namespace JournalLine {

constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kNotice = 5;
constexpr int kInfo = 6;

// The priority of a line follows from the severity of the event that made it.
int Priority(event::Severity severity);

QByteArray Format(const QString& line, int priority);

} // namespace JournalLine
