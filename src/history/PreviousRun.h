#pragma once

#include "history/HistoryRecord.h"

#include <QList>
#include <QTimeZone>

#include <cstdint>

// How the previous run ended, as the history tells it: the verdict its event carries.
using PreviousRunEnd = event::PreviousRunVerdict::End;

struct PreviousRun {
    PreviousRunEnd end = PreviousRunEnd::FirstRun;
    HistoryRecord reset; // the reset, for the two reset cases
    QDateTime lastAlive; // the last record of the run, UTC
};

// Judges from the records before this run's start record. An unknown boot id on either side
// counts as an earlier boot.
PreviousRun JudgePreviousRun(const QList<HistoryRecord>& records, const QString& currentBootId);

// The event that says it, times in `zone`.
event::PreviousRunVerdict PreviousRunEvent(const PreviousRun& run,
                                           const QTimeZone& zone = QTimeZone::systemTimeZone());

// The run log line for it in the language (1 = Chinese), times in `zone`.
QString PreviousRunLine(const PreviousRun& run, std::uint8_t language,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
