#pragma once

#include "history/HistoryRecord.h"

#include <QList>
#include <QTimeZone>

// The --history output: one row per start, reset and end, oldest first, with the local time,
// what happened (a lost card's reset names the lost cards' addresses) and how long the PC had
// been up. Heartbeats are only counted in the last line.
QString HistoryTable(const QList<HistoryRecord>& records,
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

// "3 d 04:05:06", "04:05:06", or "?" when unknown.
QString UptimeText(qint64 seconds);
