// libFuzzer target: arbitrary bytes as ResetHistory.jsonl, read as at start and for --history.
#include "history/HistoryTable.h"
#include "history/PreviousRun.h"
#include "history/RestartBudget.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<HistoryRecord> records;
    for (const QByteArray& line : bytes.split('\n')) {
        const std::optional<HistoryRecord> record = ParseRecordLine(line);
        if (!record)
            continue;
        // A record read is one line that reads back as itself.
        const QByteArray written = RecordLine(*record);
        if (written.count('\n') != 1 || !written.endsWith('\n'))
            std::abort();
        const std::optional<HistoryRecord> again = ParseRecordLine(written);
        if (!again || RecordLine(*again) != written)
            std::abort();
        // A miner restart is never a reset, whatever else its line says.
        if (record->kind == HistoryKind::MinerRestart && CountsAgainstBudget(*record))
            std::abort();
        records.append(*record);
    }
    const QTimeZone zone(8 * 3600);
    const PreviousRun run = JudgePreviousRun(records, QStringLiteral("fuzz"));
    if ((run.end == PreviousRunEnd::FirstRun) != records.isEmpty())
        std::abort();
    if (PreviousRunLine(run, 0, zone).isEmpty() || PreviousRunLine(run, 1, zone).isEmpty())
        std::abort();
    (void)HistoryTable(records, zone);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1796000000, Qt::UTC);
    const RestartBudget budget = CheckRestartBudget(records, now, 2);
    if (budget.used < 0 || budget.used > records.size() || budget.mayRestart != (budget.used < 2))
        std::abort();
    return 0;
}
