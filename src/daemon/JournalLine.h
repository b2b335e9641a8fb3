#pragma once

#include <QByteArray>
#include <QString>

// How a run log line reaches journald through standard error: the sd-daemon priority prefix,
// the line in UTF-8, a newline.
namespace JournalLine {

constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kInfo = 6;

// Restarts announced and checks failed are warnings, what the OS refused is an error, the rest
// is information.
int Priority(const QString& line);

QByteArray Format(const QString& line);
QByteArray Format(const QString& line, int priority);

} // namespace JournalLine
