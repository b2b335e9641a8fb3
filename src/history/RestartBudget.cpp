#include "history/RestartBudget.h"

#include <algorithm>

bool CountsAgainstBudget(const HistoryRecord& record) {
    return record.isSentReset() &&
           (record.reason.asked == ResetAsk::Check || record.reason.asked == ResetAsk::Schedule);
}

RestartBudget CheckRestartBudget(const QList<HistoryRecord>& records, const QDateTime& now,
                                 int maxPerDay) {
    RestartBudget budget;
    if (maxPerDay <= 0)
        return budget;
    const QDateTime since = now.addSecs(-kBudgetWindowSeconds);
    QList<QDateTime> counted;
    // Walked from the newest: `writtenBy` is the earliest time of a record written after this one.
    QDateTime writtenBy = now;
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        QDateTime time = it->time;
        // Dated after now, the clock having been set back: it went out before every later record,
        // and not after now. Its own date would hold the budget for as long as the clock was off.
        if (time > now)
            time = writtenBy;
        if (CountsAgainstBudget(*it) && time > since)
            counted.append(time);
        if (it->time.isValid())
            writtenBy = std::min(writtenBy, it->time);
    }
    budget.used = static_cast<int>(counted.size());
    budget.mayRestart = budget.used < maxPerDay;
    if (!budget.mayRestart) {
        // Spent until enough of them have left the 24 hours to be under the limit again.
        std::sort(counted.begin(), counted.end());
        budget.freesAt = counted[budget.used - maxPerDay].addSecs(kBudgetWindowSeconds);
    }
    return budget;
}
