#include "history/PreviousRun.h"

#include "core/Language.h"
#include "core/TimeStamp.h"

PreviousRun JudgePreviousRun(const QList<HistoryRecord>& records, const QString& currentBootId) {
    PreviousRun run;
    if (records.isEmpty())
        return run;
    // The previous run: from its start record on (a history written before start records
    // existed counts whole).
    qsizetype first = records.size() - 1;
    while (first > 0 && records[first].kind != HistoryKind::Start)
        --first;
    const HistoryRecord& last = records.last();
    run.lastAlive = last.time;
    const bool sameBoot = !currentBootId.isEmpty() && last.bootId == currentBootId;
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

QString PreviousRunLine(const PreviousRun& run, std::uint8_t language, const QTimeZone& zone) {
    const auto at = [&](const QDateTime& time) { return TimeStampText(time.toTimeZone(zone)); };
    switch (run.end) {
    case PreviousRunEnd::FirstRun:
        return Tr(language, "上次运行：无记录（首次运行）",
                  "Previous run: none on record (first run)");
    case PreviousRunEnd::RestartedByClient:
        return Tr(language, "上次运行：本程序于 %1 重启了电脑：%2",
                  "Previous run: the client restarted the PC at %1: %2")
            .arg(at(run.reset.time), run.reset.reason.words);
    case PreviousRunEnd::ResetNotFollowed:
        return Tr(language, "上次运行：本程序于 %1 要求重启（%2），但电脑没有重启",
                  "Previous run: the client asked for a restart at %1 (%2), but the PC did not "
                  "restart")
            .arg(at(run.reset.time), run.reset.reason.words);
    case PreviousRunEnd::EndedCleanly:
        return Tr(language, "上次运行：于 %1 正常结束", "Previous run: ended cleanly at %1")
            .arg(at(run.lastAlive));
    case PreviousRunEnd::SilentEarlierBoot:
        return Tr(language,
                  "上次运行：既未由本程序重启也未正常结束，之后电脑重新启动过："
                  "看门狗超时、断电或内核崩溃；最后确认运行于 %1",
                  "Previous run: ended without a restart by the client or a clean end, on an "
                  "earlier boot: the board's time-out, a power cut or a kernel crash; last known "
                  "alive at %1")
            .arg(at(run.lastAlive));
    case PreviousRunEnd::SilentThisBoot:
        return Tr(language, "上次运行：未正常结束（被终止或崩溃），电脑未重启；最后确认运行于 %1",
                  "Previous run: stopped without a clean end on this boot (killed or crashed); "
                  "last known alive at %1")
            .arg(at(run.lastAlive));
    }
    return {};
}
