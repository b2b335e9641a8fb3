/*
 * Judges how the previous run ended from the history and turns that verdict into an event or a log
 * line. JudgePreviousRun looks only from the last Start record on. It prefers the newest sent
 * reset, then a final End record, and otherwise calls the run silent. The boot id decides whether
 * the PC went down in between.
 */
#include "history/PreviousRun.h"

#include "core/EventText.h"

PreviousRun JudgePreviousRun(const QList<HistoryRecord>& records, const QString& currentBootId) {
    PreviousRun run;
    if (records.isEmpty())
        return run;
    // The previous run: from its start record on (a history written before start records
    // existed counts whole).
    qsizetype first = records.size() - 1;
    // If no Start record is found, the scan stops at 0, so the whole history counts.
    while (first > 0 && records[first].kind != HistoryKind::Start)
        --first;
    const HistoryRecord& last = records.last();
    run.lastAlive = last.time;
    // An empty current boot id never matches, so the run is judged against an earlier boot.
    const bool sameBoot = !currentBootId.isEmpty() && last.bootId == currentBootId;
    // The newest sent reset wins. In the same boot it means the PC kept running after the reset
    // byte went out.
    for (qsizetype i = records.size() - 1; i >= first; --i) {
        if (records[i].isSentReset()) {
            run.reset = records[i];
            run.end =
                sameBoot ? PreviousRunEnd::ResetNotFollowed : PreviousRunEnd::RestartedByClient;
            return run;
        }
    }
    if (last.kind == HistoryKind::End)
        run.end = PreviousRunEnd::EndedCleanly;
    else
        run.end = sameBoot ? PreviousRunEnd::SilentThisBoot : PreviousRunEnd::SilentEarlierBoot;
    return run;
}

event::PreviousRunVerdict PreviousRunEvent(const PreviousRun& run, const QTimeZone& zone) {
    switch (run.end) {
    case PreviousRunEnd::FirstRun:
        return {run.end, {}, {}};
    case PreviousRunEnd::RestartedByClient:
    case PreviousRunEnd::ResetNotFollowed:
        return {run.end, run.reset.time.toTimeZone(zone), run.reset.reason.words};
    case PreviousRunEnd::EndedCleanly:
    case PreviousRunEnd::SilentEarlierBoot:
    case PreviousRunEnd::SilentThisBoot:
        return {run.end, run.lastAlive.toTimeZone(zone), {}};
    }
    // Reached only for a value outside the listed cases.
    return {};
}

QString PreviousRunLine(const PreviousRun& run, std::uint8_t language, const QTimeZone& zone) {
    return event::LogLine(PreviousRunEvent(run, zone), language);
}
