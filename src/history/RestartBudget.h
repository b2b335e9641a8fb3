#pragma once

#include "history/HistoryRecord.h"

#include <QList>

// MaxRestartsPerDay: how many restarts checks and the schedule may still ask for.
struct RestartBudget {
    bool mayRestart = true;
    int used = 0;      // counted restarts within the last 24 hours
    QDateTime freesAt; // when the oldest counted one leaves the 24 hours; invalid when not spent
};

inline constexpr qint64 kBudgetWindowSeconds = qint64{24} * 3600;

// Whether a record counts against the budget: a reset asked by a check or the schedule that
// went out (not a dry run, not held back).
bool CountsAgainstBudget(const HistoryRecord& record);

// Counts the resets after now - 24 h, across boots, from the records in the order written;
// `maxPerDay` 0 is no limit. One dated after now (the clock was set back) counts as recent, dated
// by the earliest record written after it, or now: it frees within 24 hours of now at the latest.
RestartBudget CheckRestartBudget(const QList<HistoryRecord>& records, const QDateTime& now,
                                 int maxPerDay);
